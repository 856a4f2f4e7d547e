/*
 * Sends numbered samples through a BackgroundSink into a RecordingSink and checks that the whole
 * stream has arrived after a drain and after the sink's destruction.
 */
#include "card/background_sink.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/recording_sink.h"

namespace vrc7opl {

namespace {

TEST(BackgroundSink, HandsOnEverySampleInOrderAndDrainWaitsForTheLast) {
    RecordingSink target;
    std::vector<std::int16_t> sent;
    {
        BackgroundSink sink(target);
        // Blocks of uneven sizes, several queues' worth in all.
        std::vector<std::int16_t> block;
        for (int b = 0; b < 600; ++b) {
            const std::size_t frames = 1 + static_cast<std::size_t>(b * 37 % 1500);
            block.resize(2 * frames);
            // The value is the sample's place in the whole stream, cut to 16 bits, so a lost or
            // swapped block shows.
            for (auto& s : block) s = static_cast<std::int16_t>(sent.size() + (&s - block.data()));
            sink.writeNative(block.data(), frames);
            sent.insert(sent.end(), block.begin(), block.end());
        }
        sink.drain();
        EXPECT_EQ(target.samples, sent);
        // No drain call follows this frame, so the destructor has to see it delivered.
        sink.writeNative(block.data(), 1);
        sent.insert(sent.end(), block.begin(), block.begin() + 2);
    }
    EXPECT_EQ(target.samples, sent) << "the end drains too";
}

}  // namespace

}  // namespace vrc7opl
