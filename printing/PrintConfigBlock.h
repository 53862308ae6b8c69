#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct PrintOptionData;

// The 256 bytes sent with every card to tell the printer how to print it.
// Multi-byte values are little-endian; bytes not set are 0.
//   0 orientation (1 portrait, 2 landscape)   1 ribbon code
//   2 sides (bit 0 front, bit 4 back)         3, 4 front and back panels
//   7 rotate 180 (bit 0 front, bit 4 back)    8 card input code
//  10 card output code    11 wait for removal    12 use the device presets
//  13 resolution (1: 300 x 600)   14 erase first   15 auto-detect ribbon
//  16 mirror (bit 0 front, bit 4 back)   18 gray mode
//  32-44 brightness, contrast, sharpness, yellow, magenta, cyan, saturation
//        (int16)   46 gamma x 100 (int16)   48-57 energies 1-10 (int8)
struct PrintConfigBlock
{
    static constexpr int Size = 256;
    std::array<uint8_t, Size> bytes{};

    uint8_t &operator[](int offset) { return bytes[std::size_t(offset)]; }
    uint8_t operator[](int offset) const { return bytes[std::size_t(offset)]; }
    void putInt16(int offset, int value);
    const void *data() const { return bytes.data(); }
    bool operator==(const PrintConfigBlock &other) const { return bytes == other.bytes; }
};

// The block for a print job, from its fields (never from widgets).
PrintConfigBlock buildPrintConfig(const PrintOptionData &job);
