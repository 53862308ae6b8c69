#pragma once

// The heap of a test program, counted by the program's own malloc and free
// (which hand on to the C library's): the bytes it holds, what a piece of
// work holds at most, and the largest block asked for. What a piece of work
// holds at most is its own allocations, whatever the allocator did before
// (memory freed but kept, blocks taken from the system or reused), and
// whatever else the machine runs: a process's resident memory says more
// about the allocator's state than about the work.
//
// Include it in one file of a test program (it defines the program's
// malloc). Under the sanitizers, whose runtime has its own malloc, the
// runtime tells each block asked for to a hook (install()), and the bytes
// held are not counted.

#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || (defined(__has_feature) && __has_feature(address_sanitizer))
#define TOMBRA_SANITIZER_ALLOCATOR 1
// The sanitizers' runtime (GCC ships no header of it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, size_t),
                                                         void (*freeHook)(const volatile void *));
#endif

namespace HeapBytes {

inline std::atomic<qint64> &held()
{
    static std::atomic<qint64> bytes{0};
    return bytes;
}

inline std::atomic<qint64> &peak()
{
    static std::atomic<qint64> bytes{0};
    return bytes;
}

inline std::atomic<size_t> &largestAsked()
{
    static std::atomic<size_t> bytes{0};
    return bytes;
}

// A block of size bytes was asked for.
inline void asked(size_t size)
{
    size_t seen = largestAsked().load(std::memory_order_relaxed);
    while (size > seen && !largestAsked().compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

inline void took(void *block)
{
    if (!block)
        return;
    const qint64 size = qint64(malloc_usable_size(block));
    const qint64 now = held().fetch_add(size) + size;
    qint64 seen = peak().load(std::memory_order_relaxed);
    while (now > seen && !peak().compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

inline void gave(void *block)
{
    if (block)
        held().fetch_sub(qint64(malloc_usable_size(block)));
}

// Whether this program counts the bytes its heap holds.
inline bool counting()
{
#ifdef TOMBRA_SANITIZER_ALLOCATOR
    return false;
#else
    return true;
#endif
}

// The bytes the heap held at most while fn ran, beyond what it held
// before; -1 where they are not counted.
template<typename Fn>
qint64 peakGrowth(Fn fn)
{
    if (!counting())
        return -1;
    const qint64 before = held().load();
    peak().store(before);
    fn();
    return peak().load() - before;
}

#ifdef TOMBRA_SANITIZER_ALLOCATOR
inline void askedBlock(const volatile void *, size_t size)
{
    asked(size);
}

inline void freedBlock(const volatile void *) {}

// The runtime takes a pair of hooks only.
inline void install()
{
    __sanitizer_install_malloc_and_free_hooks(askedBlock, freedBlock);
}
#else
// (This program's malloc counts.)
inline void install() {}
#endif

// The largest block asked for since the last resetLargest(), in any thread.
inline void resetLargest()
{
    largestAsked().store(0);
}

inline size_t largest()
{
    return largestAsked().load();
}

} // namespace HeapBytes

#ifndef TOMBRA_SANITIZER_ALLOCATOR
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void __libc_free(void *block);
void *__libc_memalign(size_t alignment, size_t size);
void *__libc_valloc(size_t size);
void *__libc_pvalloc(size_t size);

void *malloc(size_t size) noexcept
{
    HeapBytes::asked(size);
    void *block = __libc_malloc(size);
    HeapBytes::took(block);
    return block;
}

void free(void *block) noexcept
{
    HeapBytes::gave(block);
    __libc_free(block);
}

void *calloc(size_t count, size_t size) noexcept
{
    HeapBytes::asked(count * size);
    void *block = __libc_calloc(count, size);
    HeapBytes::took(block);
    return block;
}

void *realloc(void *block, size_t size) noexcept
{
    HeapBytes::asked(size);
    const qint64 before = block ? qint64(malloc_usable_size(block)) : 0;
    void *grown = __libc_realloc(block, size);
    // A failed realloc keeps the block; one to size 0 frees it.
    if (grown || (block && size == 0)) {
        HeapBytes::held().fetch_sub(before);
        HeapBytes::took(grown);
    }
    return grown;
}

void *reallocarray(void *block, size_t count, size_t size) noexcept
{
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, bytes);
}

void *memalign(size_t alignment, size_t size) noexcept
{
    HeapBytes::asked(size);
    void *block = __libc_memalign(alignment, size);
    HeapBytes::took(block);
    return block;
}

void *aligned_alloc(size_t alignment, size_t size) noexcept
{
    return memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size) noexcept
{
    if (alignment == 0 || alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *block = memalign(alignment, size);
    if (!block)
        return ENOMEM;
    *out = block;
    return 0;
}

void *valloc(size_t size) noexcept
{
    HeapBytes::asked(size);
    void *block = __libc_valloc(size);
    HeapBytes::took(block);
    return block;
}

void *pvalloc(size_t size) noexcept
{
    HeapBytes::asked(size);
    void *block = __libc_pvalloc(size);
    HeapBytes::took(block);
    return block;
}
}
#endif
