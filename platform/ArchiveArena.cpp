#include "platform/ArchiveArena.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define VD_ARENA_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VD_ARENA_POISONS 1
#endif
#endif
#ifdef VD_ARENA_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace vd {

// A block's count of live objects starts at a bias that no number of
// releases can bring to zero while the arena still places objects in it;
// closing the block takes the bias off less what was handed out, so that
// whoever brings the count to zero, the arena or a release, frees it.
struct ArchiveArena::Block {
    std::atomic<std::size_t> live;
    std::size_t mappedBytes = 0;  // 0: taken with operator new
    std::size_t bytes = 0;        // with this header
};

namespace {

constexpr std::size_t kOpen = std::numeric_limits<std::size_t>::max() / 2;
std::atomic<std::size_t> blocksAlive{0};
thread_local ArchiveArena* currentArena = nullptr;

#ifdef VD_ARENA_POISONS
void poison(const void* p, std::size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void unpoison(const void* p, std::size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
// Blocks come from the heap, whose memory the sanitizer tracks: a huge page
// unmapped and mapped again could keep a stale poisoning.
constexpr bool kMapBlocks = false;
#else
void poison(const void*, std::size_t) {}
void unpoison(const void*, std::size_t) {}
constexpr bool kMapBlocks = true;
#endif

char* alignUp(char* p, std::size_t alignment) {
    const auto v = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<char*>((v + alignment - 1) & ~std::uintptr_t(alignment - 1));
}

constexpr std::size_t kHugePage = ArchiveArena::kLargestBlock;

std::size_t wholeHugePages(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// A full-sized block is a huge page of its own where the system allows it:
// a song's objects fill tens of megabytes at once, and faulting them in
// 4 KiB at a time cost more than reading the file. size: whole huge pages.
void* mapHuge(std::size_t size) {
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    char* start = static_cast<char*>(raw);
    char* aligned = alignUp(start, kHugePage);
    if (aligned > start) ::munmap(start, std::size_t(aligned - start));
    if (char* tail = aligned + size; tail < start + size + kHugePage)
        ::munmap(tail, std::size_t(start + size + kHugePage - tail));
#ifdef MADV_HUGEPAGE
    ::madvise(aligned, size, MADV_HUGEPAGE);
#endif
    return aligned;
}

}  // namespace

void ArchiveArena::freeBlock(Block* b) noexcept {
    const std::size_t mapped = b->mappedBytes;
    unpoison(b + 1, b->bytes - sizeof(Block));
    b->~Block();
    if (mapped) ::munmap(b, mapped);
    else ::operator delete(b);
    blocksAlive.fetch_sub(1, std::memory_order_relaxed);
}

ArchiveArena::Block* ArchiveArena::newBlock(std::size_t bytes) {
    Block* b = nullptr;
    if (kMapBlocks && bytes == kLargestBlock) {
        if (void* memory = mapHuge(kLargestBlock)) b = new (memory) Block{{kOpen}, bytes, bytes};
    }
    if (!b) b = new (::operator new(bytes)) Block{{kOpen}, 0, bytes};
    blocksAlive.fetch_add(1, std::memory_order_relaxed);
    poison(b + 1, bytes - sizeof(Block));
    return b;
}

void* ArchiveArena::allocateTable(std::size_t bytes) {
    if (bytes < kHugePage) return ::operator new(bytes);
    void* memory = mapHuge(wholeHugePages(bytes));
    if (!memory) throw std::bad_alloc();
    return memory;
}

void ArchiveArena::releaseTable(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (bytes < kHugePage) ::operator delete(p);
    else ::munmap(p, wholeHugePages(bytes));
}

ArchiveArena::~ArchiveArena() { close(); }

void ArchiveArena::close() {
    if (!_block) return;
    const std::size_t off = kOpen - _handedOut;
    Block* b = _block;
    _block = nullptr;
    _next = _end = nullptr;
    _handedOut = 0;
    if (b->live.fetch_sub(off, std::memory_order_acq_rel) == off) freeBlock(b);
}

void* ArchiveArena::allocate(std::size_t bytes, std::size_t alignment) {
    alignment = std::max(alignment, alignof(Block*));
    // What would take a good part of a block gets one of its own.
    if (bytes > kLargestBlock / 8) return allocateAlone(bytes, alignment);
    return allocate(bytes, alignment, false);
}

void* ArchiveArena::allocateAlone(std::size_t bytes, std::size_t alignment) {
    alignment = std::max(alignment, alignof(Block*));
    ArchiveArena alone;
    alone._nextSize = sizeof(Block) + sizeof(Block*) + alignment + bytes;
    return alone.allocate(bytes, alignment, true);
}

void* ArchiveArena::allocate(std::size_t bytes, std::size_t alignment, bool exact) {
    char* p = _block ? alignUp(_next + sizeof(Block*), alignment) : nullptr;
    if (!p || p > _end || bytes > std::size_t(_end - p)) {
        close();
        const std::size_t size = _nextSize;
        if (!exact) _nextSize = std::min(_nextSize * 2, kLargestBlock);
        _block = newBlock(size);
        _next = reinterpret_cast<char*>(_block) + sizeof(Block);
        _end = reinterpret_cast<char*>(_block) + size;
        p = alignUp(_next + sizeof(Block*), alignment);
    }
    unpoison(p - sizeof(Block*), sizeof(Block*));
    reinterpret_cast<Block**>(p)[-1] = _block;
    poison(p - sizeof(Block*), sizeof(Block*));
    unpoison(p, bytes);
    _next = p + bytes;
    ++_handedOut;
    return p;
}

void* ArchiveArena::allocateHere(std::size_t bytes, std::size_t alignment) {
    if (ArchiveArena* arena = currentArena) return arena->allocate(bytes, alignment);
    return allocateAlone(bytes, alignment);
}

void ArchiveArena::release(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    poison(p, bytes);
    Block** slot = static_cast<Block**>(p) - 1;
    unpoison(slot, sizeof(Block*));
    Block* b = *slot;
    poison(slot, sizeof(Block*));
    if (b->live.fetch_sub(1, std::memory_order_acq_rel) == 1) freeBlock(b);
}

ArchiveArena* ArchiveArena::current() { return currentArena; }

ArchiveArena::Scope::Scope(ArchiveArena& arena) : _previous(currentArena) { currentArena = &arena; }

ArchiveArena::Scope::~Scope() { currentArena = _previous; }

std::size_t ArchiveArena::liveBlocks() { return blocksAlive.load(std::memory_order_relaxed); }

}  // namespace vd
