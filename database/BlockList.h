#pragma once

#include <QtGlobal>

#include <sys/mman.h>

#include <memory>
#include <new>
#include <vector>

// Room for a block of values taken from the system's pages and given back
// to it when the block goes. The C library takes pieces of this size from
// its own heap once a large piece has been given back, where blocks let go
// of among the ones still held keep their room: a list of millions of
// values would hold more at its peak than one long list did.
template<typename T>
struct BlockAllocator
{
    using value_type = T;
    // Less than this is taken from the heap.
    static constexpr size_t PagesFrom = 128 * 1024;

    BlockAllocator() = default;
    template<typename U>
    BlockAllocator(const BlockAllocator<U> &) noexcept
    {
    }

    T *allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < PagesFrom)
            return std::allocator<T>().allocate(n);
        void *pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T *>(pages);
    }
    void deallocate(T *values, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < PagesFrom)
            std::allocator<T>().deallocate(values, n);
        else
            munmap(values, bytes);
    }
    template<typename U>
    bool operator==(const BlockAllocator<U> &) const noexcept
    {
        return true;
    }
    template<typename U>
    bool operator!=(const BlockAllocator<U> &) const noexcept
    {
        return false;
    }
};

// A list of values kept in blocks of a fixed number of them, for work that
// steps its progress as it goes: a list of millions of values that grows by
// moving into a larger place copies them all inside one step, while this
// one moves the values of its last block at most. A block whose values have
// all been released is let go of at once, so that letting go of a long list
// is spread over the work that releases its values.
template<typename T>
class BlockList
{
public:
    // Values to a block.
    static constexpr int BlockShift = 16;
    static constexpr int BlockSize = 1 << BlockShift;

    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    T &operator[](int i) { return m_blocks[size_t(i >> BlockShift)].values[size_t(i & (BlockSize - 1))]; }
    const T &at(int i) const { return m_blocks[size_t(i >> BlockShift)].values[size_t(i & (BlockSize - 1))]; }
    T &first() { return (*this)[0]; }
    T &last() { return (*this)[m_size - 1]; }

    void append(const T &value)
    {
        if (m_blocks.empty() || m_blocks.back().values.size() == size_t(BlockSize)) {
            // The first block grows as a short list does; the others take
            // their whole room at once (a block that grows leaves the room
            // it grew out of behind, among the values held).
            const bool first = m_blocks.empty();
            m_blocks.emplace_back();
            if (!first)
                m_blocks.back().values.reserve(size_t(BlockSize));
        }
        m_blocks.back().values.push_back(value);
        ++m_size;
    }
    // Grows with default values, or drops the last ones (before any value
    // was released).
    void resize(int size)
    {
        while (m_size < size)
            append(T());
        while (m_size > size) {
            Block &block = m_blocks.back();
            Q_ASSERT(block.released == 0);
            block.values.pop_back();
            if (block.values.empty())
                m_blocks.pop_back();
            --m_size;
        }
    }
    // The value at i is done with: it becomes T(), and its block goes once
    // all its values have. Each value is released once at most, and not
    // read again.
    void release(int i)
    {
        Block &block = m_blocks[size_t(i >> BlockShift)];
        block.values[size_t(i & (BlockSize - 1))] = T();
        if (++block.released == BlockSize)
            block.values = std::vector<T, BlockAllocator<T>>();
    }

    // The blocks' values in order, for work done a block at a time.
    int blockCount() const { return int(m_blocks.size()); }
    T *blockBegin(int b) { return m_blocks[size_t(b)].values.data(); }
    T *blockEnd(int b) { return blockBegin(b) + m_blocks[size_t(b)].values.size(); }

private:
    struct Block
    {
        std::vector<T, BlockAllocator<T>> values;
        int released = 0;
    };
    std::vector<Block> m_blocks;
    int m_size = 0;
};
