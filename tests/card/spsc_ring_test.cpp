/*
 * Checks a ring that carries items from a pushing thread to a popping one, first under load and
 * then on a single thread. The load test sends consecutive numbers, so the consumer can tell a
 * lost, repeated or reordered item just by counting along.
 */
#include "card/spsc_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace vrc7opl {

namespace {

TEST(SpscRing, HandsOverEveryItemInOrderAcrossThreads) {
    // A small ring, so that the producer keeps finding it full and both wrap many times.
    SpscRing<std::uint32_t> ring(64);
    constexpr std::uint32_t count = 500000;
    std::thread producer([&] {
        std::uint32_t batch[7];
        for (std::uint32_t next = 0; next < count;) {
            if (next % 3 == 0) {
                if (ring.tryPush(next)) ++next;
                continue;
            }
            std::uint32_t n = 0;
            while (n < 7 && next + n < count) batch[n] = next + n, ++n;
            // pushSome may take fewer than n when the ring is nearly full. next moves only past
            // those taken, so the rest are offered again.
            next += static_cast<std::uint32_t>(ring.pushSome(batch, n));
        }
    });
    std::uint32_t expected = 0;
    bool inOrder = true;
    std::uint32_t out[5];
    while (expected < count && inOrder) {
        if (expected % 2 == 0) {
            if (const std::uint32_t* item = ring.peek()) {
                inOrder = *item == expected;
                ring.pop();
                ++expected;
            }
        } else {
            const std::size_t n = ring.popSome(out, 5);
            for (std::size_t i = 0; i < n && inOrder; ++i) inOrder = out[i] == expected++;
        }
    }
    producer.join();
    EXPECT_TRUE(inOrder) << "at item " << expected;
    EXPECT_EQ(ring.size(), 0U);
}

TEST(SpscRing, DiscardDropsTheOldest) {
    SpscRing<int> ring(8);
    const int items[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(ring.pushSome(items, 9), 8U);
    ring.discard(5);
    int out[8];
    ASSERT_EQ(ring.popSome(out, 8), 3U);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[2], 8);
    // The ring is already empty here: dropping more than it holds must leave it empty.
    ring.discard(4);
    EXPECT_EQ(ring.peek(), nullptr);
}

}  // namespace

}  // namespace vrc7opl
