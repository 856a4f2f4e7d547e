// The virtual card renders a long wait in slices with a stop check between them, and the
// slices make the same samples as one piece.
#include "outputs/virtual_card_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hardware/registers.h"
#include "support/recording_sink.h"

namespace vrc7opl {

namespace {

// A note keyed on at the start (so that the samples are not all zero), then `length` samples
// rendered, each render asked to stop after `stopsAfter` slices (-1: never).
struct Render {
    RecordingSink kept;
    EmulatedCard card = makeEmulatedCard();
    VirtualCardBus bus{card};
    int slices = 0;

    Render() {
        bus.connect(kept, nullptr);
        const std::uint8_t note[][2] = {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00},
                                        {0x60, 0xF4}, {0x63, 0xF4}, {0x80, 0x77}, {0x83, 0x77},
                                        {0xA0, 0x98}, {0xB0, 0x31}};
        for (const auto& [reg, value] : note) bus.writeRegister(0, reg, value);
    }
    bool renderTo(std::int64_t position, int stopsAfter) {
        bus.advanceTo(position);
        slices = 0;
        return bus.renderToPosition([&] { return ++slices == stopsAfter; });
    }
};

TEST(VirtualCardBus, ALongWaitRendersInSlicesAndAStopLeavesTheRestForLater) {
    const std::int64_t length = 10 * VirtualCardBus::sliceFrames + 123;
    Render whole;
    ASSERT_TRUE(whole.renderTo(length, -1));
    EXPECT_EQ(whole.slices, 10) << "asked between the slices, not after the last";
    ASSERT_EQ(whole.kept.samples.size(), 2u * static_cast<std::size_t>(length));
    ASSERT_TRUE(std::any_of(whole.kept.samples.begin(), whole.kept.samples.end(),
                            [](std::int16_t sample) { return sample != 0; }));

    Render stopped;
    EXPECT_FALSE(stopped.renderTo(length, 3));
    EXPECT_EQ(stopped.kept.samples.size(), 2u * 3 * VirtualCardBus::sliceFrames);
    // The next write renders the rest first: nothing is lost, nothing differs.
    stopped.bus.writeRegister(0, 0xB0, 0x31);
    EXPECT_EQ(stopped.kept.samples, whole.kept.samples);
}

}  // namespace

}  // namespace vrc7opl
