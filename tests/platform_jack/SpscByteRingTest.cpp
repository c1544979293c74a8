/*
 * Exercises the byte ring first on one thread, where each result is exact, and then between a
 * producer and a consumer. A record is a Header followed by as many payload bytes as it names: the
 * reader peeks the header, peeks the payload behind it, and only then advances over both.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/jack/SpscByteRing.h"

namespace {

struct Header {
    std::uint32_t seq;
    std::uint32_t length;
};

TEST(SpscByteRing, RecordsGoInWholeOrNotAtAllAndWrapAround) {
    vd::SpscByteRing ring(64);
    ASSERT_EQ(ring.capacity(), 64u);
    const std::uint8_t payload[40] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (std::uint32_t round = 0; round < 10; ++round) {  // each record crosses the end now and then
        // Records take 28 to 37 bytes, which leaves at most 36 of the 64 free, too few for the 48
        // of the second write.
        const Header h{round, 20 + round};
        ASSERT_TRUE(ring.write(&h, sizeof h, payload, h.length));
        EXPECT_FALSE(ring.write(&h, sizeof h, payload, 40)) << "no room for a second record";
        Header back{};
        ASSERT_TRUE(ring.peek(&back, sizeof back));
        EXPECT_EQ(back.seq, round);
        std::uint8_t data[40] = {};
        ASSERT_TRUE(ring.peek(data, back.length, sizeof back));
        EXPECT_EQ(0, std::memcmp(data, payload, back.length));
        // One byte more than the record holds must be refused.
        EXPECT_FALSE(ring.peek(data, back.length + 1, sizeof back));
        ring.advance(sizeof back + back.length);
        EXPECT_EQ(ring.readSpace(), 0u);
    }
}

TEST(SpscByteRing, AProducerAndAConsumerThreadSeeEveryRecordInOrder) {
    vd::SpscByteRing ring(4096);
    constexpr std::uint32_t kRecords = 200000;
    std::thread producer([&] {
        std::uint8_t payload[64];
        for (std::uint32_t i = 0; i < kRecords;) {
            // Lengths run from 0 to 60, so records without a payload occur too.
            const Header h{i, i % 61};
            std::memset(payload, int(i & 0xFF), sizeof payload);
            if (ring.write(&h, sizeof h, payload, h.length))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    std::uint32_t expected = 0;
    bool inOrder = true;
    std::uint8_t data[64];
    while (expected < kRecords && inOrder) {
        Header h{};
        if (!ring.peek(&h, sizeof h)) {
            std::this_thread::yield();
            continue;
        }
        // No retry here: a visible header means that its payload is there as well.
        ASSERT_TRUE(ring.peek(data, h.length, sizeof h));
        inOrder = h.seq == expected && h.length == expected % 61;
        for (std::uint32_t k = 0; k < h.length && inOrder; ++k) inOrder = data[k] == std::uint8_t(expected & 0xFF);
        ring.advance(sizeof h + h.length);
        ++expected;
    }
    producer.join();
    // The loop has already counted past the record it checked last.
    EXPECT_TRUE(inOrder) << "record " << expected - 1;
}

}  // namespace
