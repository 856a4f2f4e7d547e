#include "card/audio_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "card/emulated_card.h"
#include "platform/clock.h"
#include "support/card_test_support.h"

namespace vrc7opl {

namespace {
using card_test::openDiskDevice;

// A render thread that stalls for 60 ms starves the device once; the cushion comes back a
// millisecond wider for each time it ran dry, so a machine that busy is not heard crackling
// again and again.
TEST(AudioDevice, EachUnderrunWidensTheCushionByAMillisecond) {
    const std::string diskPath =
        testing::TempDir() + std::to_string(::getpid()) + "_audio_device_underrun.raw";
    auto opened = openDiskDevice(diskPath);
    ASSERT_TRUE(opened);
    AudioDevice& device = *opened;
    const double latencyBefore = device.latencySeconds();

    constexpr std::size_t chunk = oplNativeRate / 200;  // 5 ms
    std::vector<std::int16_t> tone(2 * chunk);
    for (std::size_t i = 0; i < chunk; ++i)
        tone[2 * i] = tone[2 * i + 1] =
            static_cast<std::int16_t>(8000 * std::sin(0.1 * static_cast<double>(i)));
    // At the device's pace, from `from` to `to` seconds after the start.
    const double start = secondsSinceStart();
    double fed = 0;
    const auto feed = [&](double from, double to) {
        fed = from;
        while (fed < to) {
            device.writeNative(tone.data(), chunk);
            fed += 0.005;
            sleepUntil(start + fed);
        }
    };
    feed(0, 0.3);
    sleepUntil(start + 0.36);
    feed(0.36, 0.6);
    const AudioDeviceStats stats = device.stats();
    const double latencyAfter = device.latencySeconds();
    opened.reset();

    ASSERT_GE(stats.underruns, 1);
    EXPECT_NEAR(latencyAfter - latencyBefore,
                std::min(AudioDevice::cushionGrowthSeconds * static_cast<double>(stats.underruns),
                         AudioDevice::maximumCushionSeconds - AudioDevice::cushionSeconds),
                1e-4);
    std::remove(diskPath.c_str());
}
}  // namespace

}  // namespace vrc7opl
