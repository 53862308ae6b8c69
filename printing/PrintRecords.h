#pragma once

#include "platform/hvxprinter/hvxprinter.h"

#include <array>
#include <cstdint>

class QImage;

// Little-endian stores into the byte records handed to the printer library.
namespace LittleEndian {
inline void store8(uint8_t *at, unsigned value)
{
    at[0] = uint8_t(value);
}
inline void store16(uint8_t *at, unsigned value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}
inline void store32(uint8_t *at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}
inline void store64(uint8_t *at, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = uint8_t(value >> (8 * i));
}
inline uint32_t load32(const uint8_t *at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
} // namespace LittleEndian

// The record describing one panel image: tag, size, line length, bit depth
// and the address of the image's own pixels (premultiplied ARGB, 32 bits).
// A record of zero bytes stands for a missing image.
struct PrintImageInfo
{
    std::array<uint8_t, HVX_IMAGE_RECORD_SIZE> bytes{};

    // Fills the record from the image; a null image leaves it untouched.
    void fill(const QImage *image);
    const void *data() const { return bytes.data(); }
};

// The images of one print call: record size 256, the "another side follows"
// flag and the addresses of up to six image records (slots 0-2 the side
// printed, 3-5 the back in a call that prints both sides).
struct PrintSideImages
{
    std::array<uint8_t, HVX_SIDES_RECORD_SIZE> bytes{};

    PrintSideImages();
    void setImage(int slot, const PrintImageInfo *info);
    void setAnotherSideFollows(bool follows);
    const void *data() const { return bytes.data(); }
};
