#include "platform/ArchiveArena.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

namespace vd {

// A block's count of live objects starts at a bias that no number of
// releases can bring to zero while the arena still places objects in it;
// closing the block takes the bias off less what was handed out, so that
// whoever brings the count to zero, the arena or a release, frees it.
struct ArchiveArena::Block {
    std::atomic<std::size_t> live;
};

namespace {

constexpr std::size_t kOpen = std::numeric_limits<std::size_t>::max() / 2;
std::atomic<std::size_t> blocksAlive{0};
thread_local ArchiveArena* currentArena = nullptr;

char* alignUp(char* p, std::size_t alignment) {
    const auto v = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<char*>((v + alignment - 1) & ~std::uintptr_t(alignment - 1));
}

}  // namespace

ArchiveArena::Block* ArchiveArena::newBlock(std::size_t bytes) {
    void* memory = ::operator new(bytes);
    blocksAlive.fetch_add(1, std::memory_order_relaxed);
    return new (memory) Block{{kOpen}};
}

ArchiveArena::~ArchiveArena() { close(); }

void ArchiveArena::close() {
    if (!_block) return;
    const std::size_t off = kOpen - _handedOut;
    Block* b = _block;
    _block = nullptr;
    _next = _end = nullptr;
    _handedOut = 0;
    if (b->live.fetch_sub(off, std::memory_order_acq_rel) == off) {
        b->~Block();
        ::operator delete(b);
        blocksAlive.fetch_sub(1, std::memory_order_relaxed);
    }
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
    reinterpret_cast<Block**>(p)[-1] = _block;
    _next = p + bytes;
    ++_handedOut;
    return p;
}

void* ArchiveArena::allocateHere(std::size_t bytes, std::size_t alignment) {
    if (ArchiveArena* arena = currentArena) return arena->allocate(bytes, alignment);
    return allocateAlone(bytes, alignment);
}

void ArchiveArena::release(void* p) noexcept {
    if (!p) return;
    Block* b = static_cast<Block**>(p)[-1];
    if (b->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        b->~Block();
        ::operator delete(b);
        blocksAlive.fetch_sub(1, std::memory_order_relaxed);
    }
}

ArchiveArena* ArchiveArena::current() { return currentArena; }

ArchiveArena::Scope::Scope(ArchiveArena& arena) : _previous(currentArena) { currentArena = &arena; }

ArchiveArena::Scope::~Scope() { currentArena = _previous; }

std::size_t ArchiveArena::liveBlocks() { return blocksAlive.load(std::memory_order_relaxed); }

}  // namespace vd
