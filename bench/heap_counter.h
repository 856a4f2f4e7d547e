#pragma once

// Counts the program's heap bytes in use and their peak by replacing operator new and delete,
// to show what a reader holds whatever the file's size. Include it in one file of a program:
// it defines the replacements.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace vrc7opl::bench {

inline std::atomic<std::size_t> heapLive{0};
inline std::atomic<std::size_t> heapPeak{0};

inline void* countedAllocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    const std::size_t live = heapLive += malloc_usable_size(p);
    std::size_t peak = heapPeak.load();
    while (live > peak && !heapPeak.compare_exchange_weak(peak, live)) {
    }
    return p;
}

inline void countedRelease(void* p) noexcept {
    if (p == nullptr) return;
    heapLive -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace vrc7opl::bench

void* operator new(std::size_t size) { return vrc7opl::bench::countedAllocate(size); }
void* operator new[](std::size_t size) { return vrc7opl::bench::countedAllocate(size); }
void operator delete(void* p) noexcept { vrc7opl::bench::countedRelease(p); }
void operator delete[](void* p) noexcept { vrc7opl::bench::countedRelease(p); }
void operator delete(void* p, std::size_t) noexcept { vrc7opl::bench::countedRelease(p); }
void operator delete[](void* p, std::size_t) noexcept { vrc7opl::bench::countedRelease(p); }
