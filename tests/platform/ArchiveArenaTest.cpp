#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>

#include "platform/Archive.h"
#include "platform/ArchiveArena.h"
#include "tests/support/ArchiveFixtures.h"

#if defined(__SANITIZE_ADDRESS__)
#define VD_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VD_TEST_ASAN 1
#endif
#endif
#ifdef VD_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

using namespace vd;

namespace {

// Every allocation is aligned, keeps its bytes while others are written and
// freed, and every block goes back once the last allocation in it is freed,
// in whatever order; large ones and those made with no arena current too.
TEST(ArchiveArenaTest, AllocationsKeepTheirBytesAndEveryBlockGoesBack) {
    const std::size_t before = ArchiveArena::liveBlocks();
    struct Piece {
        unsigned char* p;
        std::size_t size;
        unsigned char fill;
    };
    std::vector<Piece> pieces;
    std::mt19937 random(7);
    {
        ArchiveArena arena;
        ArchiveArena::Scope scope(arena);
        const std::size_t sizes[] = {1, 8, 24, 100, 333, 1000, ArchiveArena::kLargestBlock / 8 + 8, 5000};
        const std::size_t alignments[] = {1, 4, 8, 16};
        for (int i = 0; i < 6000; ++i) {
            const std::size_t size = sizes[std::size_t(i) % std::size(sizes)];
            const std::size_t align = alignments[std::size_t(i / 3) % std::size(alignments)];
            auto* p = static_cast<unsigned char*>(ArchiveArena::allocateHere(size, align));
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u) << i;
            const auto fill = static_cast<unsigned char>(random());
            std::memset(p, fill, size);
            pieces.push_back({p, size, fill});
        }
        EXPECT_GT(ArchiveArena::liveBlocks(), before + 1) << "more than one block was filled";
    }
    // One made with no arena current has a block of its own.
    auto* alone = static_cast<unsigned char*>(ArchiveArena::allocateHere(40, 8));
    std::memset(alone, 0xAB, 40);
    pieces.push_back({alone, 40, 0xAB});

    std::shuffle(pieces.begin(), pieces.end(), random);
    for (const auto& piece : pieces) {
        ASSERT_TRUE(std::all_of(piece.p, piece.p + piece.size, [&](unsigned char b) { return b == piece.fill; }))
            << "an allocation of " << piece.size << " bytes was overwritten";
        ArchiveArena::release(piece.p, piece.size);
    }
    EXPECT_EQ(ArchiveArena::liveBlocks(), before);
}

// Decoded objects outlive the reader and its arena, are let go on another
// thread (as playback or the clipboard may), and their memory goes back.
TEST(ArchiveArenaTest, DecodedObjectsOutliveTheirDecodeAndMayBeFreedOnAnotherThread) {
    ArchiveRegistry registry;
    vdtest::registerFixtures(registry);
    auto root = std::make_shared<vdtest::Node>();
    for (int i = 0; i < 5000; ++i) {
        auto c = std::make_shared<vdtest::Node>();
        c->value = i;
        c->name = "a name long enough to be held on the heap " + std::to_string(i);
        c->setParent(root);
        root->children.push_back(c);
    }
    std::string error;
    const auto data = ArchiveWriter::archivedData(ArchiveValue(root), &error, registry);
    ASSERT_EQ(error, "");

    const std::size_t before = ArchiveArena::liveBlocks();
    std::shared_ptr<vdtest::Node> decoded;
    {
        auto result = ArchiveReader::unarchive(data, registry);
        ASSERT_TRUE(result.ok()) << result.error;
        decoded = result.root.objectAs<vdtest::Node>();
    }
    EXPECT_EQ(ArchiveArena::current(), nullptr) << "the decode's arena is no longer current";
    ASSERT_TRUE(decoded);
    EXPECT_GT(ArchiveArena::liveBlocks(), before);
    // One child kept elsewhere keeps its block; the rest go with the root.
    auto kept = decoded->children[4321];
    std::thread([d = std::move(decoded)]() mutable { d.reset(); }).join();
    EXPECT_EQ(kept->value, 4321);
    EXPECT_EQ(kept->name, "a name long enough to be held on the heap 4321");
    EXPECT_GT(ArchiveArena::liveBlocks(), before);
    std::thread([k = std::move(kept)]() mutable { k.reset(); }).join();
    EXPECT_EQ(ArchiveArena::liveBlocks(), before);

    // A decode that fails frees what it made.
    auto damaged = data;
    damaged.resize(damaged.size() / 2);
    EXPECT_FALSE(ArchiveReader::unarchive(damaged, registry).ok());
    EXPECT_EQ(ArchiveArena::liveBlocks(), before);
}

// Under AddressSanitizer an overflow from one arena object into what lies
// after it, and a use of a freed one while its block lives on, are reported
// as they would be on the heap.
TEST(ArchiveArenaTest, AddressSanitizerSeesBetweenArenaObjectsAndIntoFreedOnes) {
#ifndef VD_TEST_ASAN
    GTEST_SKIP() << "built without AddressSanitizer";
#else
    auto poisoned = [](const void* p) { return __asan_address_is_poisoned(p) != 0; };
    {
        ArchiveArena arena;
        ArchiveArena::Scope scope(arena);
        auto* a = static_cast<char*>(ArchiveArena::allocateHere(20, 8));
        auto* b = static_cast<char*>(ArchiveArena::allocateHere(20, 8));
        EXPECT_EQ(__asan_region_is_poisoned(a, 20), nullptr);
        EXPECT_EQ(__asan_region_is_poisoned(b, 20), nullptr);
        EXPECT_TRUE(poisoned(a + 20)) << "the byte after an object";
        EXPECT_TRUE(poisoned(b - 1)) << "the block pointer in front of the next object";
        EXPECT_TRUE(poisoned(b + 20 + 1000)) << "the block's unused rest";
        ArchiveArena::release(a, 20);
        EXPECT_TRUE(poisoned(a) && poisoned(a + 19)) << "a freed object";
        EXPECT_EQ(__asan_region_is_poisoned(b, 20), nullptr) << "its neighbour lives on";
        ArchiveArena::release(b, 20);
    }

    ArchiveRegistry registry;
    vdtest::registerFixtures(registry);
    auto root = std::make_shared<vdtest::Node>();
    for (int i = 0; i < 8; ++i) {
        auto c = std::make_shared<vdtest::Node>();
        c->value = i;
        root->children.push_back(c);
    }
    std::string error;
    std::shared_ptr<vdtest::Node> decoded;
    {
        auto result =
            ArchiveReader::unarchive(ArchiveWriter::archivedData(ArchiveValue(root), &error, registry), registry);
        ASSERT_TRUE(result.ok()) << result.error;
        decoded = result.root.objectAs<vdtest::Node>();
    }
    ASSERT_TRUE(decoded);
    const vdtest::Node* gone = decoded->children[3].get();
    decoded->children.erase(decoded->children.begin() + 3);
    EXPECT_TRUE(poisoned(&gone->value));
    EXPECT_DEATH((void)*static_cast<const volatile std::int32_t*>(&gone->value), "use-after-poison");
    const vdtest::Node* last = decoded->children.back().get();
    const auto* past = reinterpret_cast<const volatile char*>(last + 1);
    EXPECT_DEATH((void)*past, "use-after-poison");
#endif
}

}  // namespace

// A table below a huge page comes from the heap, a larger one from whole
// huge pages; both keep what is written as they grow, and go back.
TEST(ArchiveArenaTest, TablesKeepTheirEntriesAcrossHugePages) {
    constexpr std::uint64_t k = 2654435761u;
    std::vector<std::uint64_t, ArchiveTableAllocator<std::uint64_t>> table;
    const std::size_t entries = 3 * ArchiveArena::kLargestBlock / sizeof(std::uint64_t) + 5;
    for (std::size_t i = 0; i < entries; ++i) table.push_back(i * k);
    for (std::size_t i = 0; i < entries; i += 4093) ASSERT_EQ(table[i], i * k) << i;
    EXPECT_EQ(table.back(), (entries - 1) * k);
    table.resize(10);
    table.shrink_to_fit();
    EXPECT_EQ(table[9], 9 * k);
}
