/*
 * Replaces the global operator new and delete with versions built on malloc and free that can also
 * keep a running byte count. Each form of new ends in one of two allocation loops, which pass the
 * block through counted(), and each form of delete ends in release(). The counters are shared by
 * all threads and change only while gCounting is set, which peakBytesDuring() does around the
 * measured call.
 */
#include "AllocationMeter.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gCounting{false};
// Goes negative when blocks from before the measurement are freed during it: freeing 100 old bytes
// and then taking 150 leaves 50, which is also the peak.
std::atomic<long long> gHeld{0};
std::atomic<long long> gPeak{0};

void* counted(void* p) {
    if (p && gCounting.load(std::memory_order_relaxed)) {
        // The usable size, not the requested one, because release() can ask for the same figure
        // again from the pointer alone.
        const auto size = static_cast<long long>(malloc_usable_size(p));
        const long long held = gHeld.fetch_add(size, std::memory_order_relaxed) + size;
        long long peak = gPeak.load(std::memory_order_relaxed);
        // A failed exchange reloads peak, so the loop ends once this thread's level is stored or
        // another thread has recorded one at least as high.
        while (held > peak && !gPeak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
        }
    }
    return p;
}

void release(void* p) {
    if (!p) return;
    // The size has to be read before free(), while the block is still valid.
    if (gCounting.load(std::memory_order_relaxed))
        gHeld.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

void* allocate(std::size_t size) {
    for (;;) {
        // malloc(0) may return null, which would look like exhaustion here, so zero bytes become
        // one.
        if (void* p = std::malloc(size ? size : 1)) return counted(p);
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    // posix_memalign rejects alignments below the size of a pointer; with 8-byte pointers, a
    // request for 4 is raised to 8.
    const std::size_t a = std::max(std::size_t(align), sizeof(void*));
    for (;;) {
        void* p = nullptr;
        if (posix_memalign(&p, a, size ? size : 1) == 0) return counted(p);
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

namespace vdtest {

std::size_t peakBytesDuring(const std::function<void()>& run) {
    gHeld = 0;
    gPeak = 0;
    gCounting = true;
    run();
    gCounting = false;
    return std::size_t(std::max(0LL, gPeak.load()));
}

}  // namespace vdtest

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The new handler may throw too, and an exception leaving a noexcept function would terminate
    // the program.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, align);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, align);
    } catch (...) {
        return nullptr;
    }
}
// free() accepts blocks from both malloc and posix_memalign, so the size and alignment arguments
// can be ignored.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
