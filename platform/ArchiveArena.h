#pragma once
// Memory for the objects that one decoding makes.
//
// A song holds hundreds of thousands of small objects that are made together
// when it is read and mostly freed together when it closes. Taking each from
// the general heap costs more than reading its fields, so the decoder hands
// them out of large blocks, one after the other. Each object carries a
// pointer to its block; a block is returned when the last object in it is
// freed, on whatever thread and however long after the reading (playback,
// the clipboard and undo steps may keep objects of a closed song). Memory of
// an object freed early is not reused: its block goes back whole.
//
// Under AddressSanitizer what no live object holds (the unused rest of each
// block, the block pointers between objects, freed objects) is poisoned, so
// that an overflow from one object into the next, or a use after free, is
// reported as on the heap.
//
// ArchiveArena::make<T>() makes a shared T in the arena current on this
// thread (the one of the decode under way), or alone on the heap when there
// is none; either way the shared pointer frees it correctly.

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace vd {

// A constructor taking this is called for an object whose fields the
// decoder sets next: a class may skip there what the fields replace anyway.
struct ArchiveDecoding {};

class ArchiveArena {
public:
    ArchiveArena() = default;
    // Lets go of the block being filled; the objects keep their blocks.
    ~ArchiveArena();
    ArchiveArena(const ArchiveArena&) = delete;
    ArchiveArena& operator=(const ArchiveArena&) = delete;

    // Memory for one object of bytes bytes at the given alignment (at most
    // alignof(std::max_align_t)). Freed with release().
    void* allocate(std::size_t bytes, std::size_t alignment);
    // The same, from the current arena or alone on the heap when none.
    static void* allocateHere(std::size_t bytes, std::size_t alignment);
    // Frees memory of allocate() (bytes: the size asked for); any thread.
    static void release(void* p, std::size_t bytes) noexcept;

    // The arena that make() uses on this thread, or null.
    static ArchiveArena* current();
    // Makes an arena current on this thread for the scope's lifetime.
    class Scope {
    public:
        explicit Scope(ArchiveArena& arena);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ArchiveArena* _previous;
    };

    template <class T>
    static std::shared_ptr<T> make();

    // Blocks taken from the heap and not yet returned, in all arenas.
    static std::size_t liveBlocks();

    // Makes every block of this arena full-sized from the next one on: for a
    // decoding known to make many objects.
    void useLargestBlocks() { _nextSize = kLargestBlock; }

    // Memory for a large table that a decoding fills at once (its table of
    // objects): whole huge pages from kLargestBlock bytes on, like the
    // blocks; throws std::bad_alloc when there is none.
    static void* allocateTable(std::size_t bytes);
    static void releaseTable(void* p, std::size_t bytes) noexcept;

    static constexpr std::size_t kFirstBlock = 64u << 10;
    static constexpr std::size_t kLargestBlock = 2u << 20;

private:
    struct Block;
    static Block* newBlock(std::size_t bytes);
    static void freeBlock(Block* b) noexcept;
    // exact: the next block is made of _nextSize bytes and the size of the
    // one after is left as it is.
    void* allocate(std::size_t bytes, std::size_t alignment, bool exact);
    // A block of its own for one object.
    static void* allocateAlone(std::size_t bytes, std::size_t alignment);
    // Ends the filling of the current block; it is freed now when nothing
    // in it is alive.
    void close();

    Block* _block = nullptr;
    char* _next = nullptr;
    char* _end = nullptr;
    std::size_t _handedOut = 0;  // objects placed in _block
    std::size_t _nextSize = kFirstBlock;
};

template <class T>
class ArchiveArenaAllocator {
public:
    using value_type = T;
    ArchiveArenaAllocator() = default;
    template <class U>
    ArchiveArenaAllocator(const ArchiveArenaAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(ArchiveArena::allocateHere(n * sizeof(T), alignof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { ArchiveArena::release(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const ArchiveArenaAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
class ArchiveTableAllocator {
public:
    using value_type = T;
    ArchiveTableAllocator() = default;
    template <class U>
    ArchiveTableAllocator(const ArchiveTableAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(ArchiveArena::allocateTable(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { ArchiveArena::releaseTable(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const ArchiveTableAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
std::shared_ptr<T> ArchiveArena::make() {
    if constexpr (std::is_constructible_v<T, ArchiveDecoding>)
        return std::allocate_shared<T>(ArchiveArenaAllocator<T>(), ArchiveDecoding{});
    else
        return std::allocate_shared<T>(ArchiveArenaAllocator<T>());
}

}  // namespace vd
