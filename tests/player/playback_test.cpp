#include "player/playback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_file.h"
#include "support/recording_bus.h"

namespace vrc7opl {

namespace {

// A dump in memory behind the file calls.
FileCalls memoryFile(std::string text) {
    auto file = std::make_shared<FakeFile>();
    file->bytes = std::move(text);
    return fakeFileCalls(file);
}

const std::vector<std::pair<int, int>> fnumLowChannel2{{0xA2, 0x56}, {0xB2, 0x01}};

TEST(Playback, StepsRouteWritesByGroupAndCountFramesAndWrites) {
    RecordingBus bus;
    const FileCalls file = memoryFile(
        "frame\r\n9010: 11\r\n9010: 22\r\n9010: 9A\r\n9030: AB\r\n"  // F-number low of channel 2
        "9010: 4B\r\n9030: 55\r\n"                                   // custom patch byte 3
        "9010: 33\r\n");
    Playback playback(bus, file);
    playback.startUpChip();
    EXPECT_EQ(playback.translation().patches[14][1], 0x61) << "the patch table is filled";
    ASSERT_EQ(playback.open("steps.txt"), std::nullopt);
    bus.writes.clear();
    std::vector<StepKind> kinds;
    for (StepKind kind = StepKind::Wait; kind != StepKind::End;) {
        kind = playback.step().kind;
        kinds.push_back(kind);
    }
    EXPECT_EQ(kinds, (std::vector<StepKind>{StepKind::Wait, StepKind::RegisterWrite,
                                            StepKind::RegisterWrite, StepKind::TruncatedPair,
                                            StepKind::End}))
        << "an address line followed by another one is dropped with it";
    EXPECT_EQ(bus.registerPairs(), fnumLowChannel2);
    EXPECT_EQ(playback.translation().patches[0][3], 0x55);
    EXPECT_EQ(playback.counts().frames, 1u);
    EXPECT_EQ(playback.counts().registerWrites, 2u);
}

TEST(Playback, EveryFrameEndsOnTheBusAndAnOutputThatLostWritesEndsTheRunThere) {
    struct FailingBus final : PortBus {
        int writes = 0;
        int frameEnds = 0;
        void write(std::uint16_t, std::uint8_t) override { ++writes; }
        void frameEnd() override { ++frameEnds; }
        std::optional<Failure> failure() const override {
            if (writes < 4) return std::nullopt;
            return Failure{"the board is gone"};
        }
    } bus;
    const FileCalls file = memoryFile("9010: 10\r\n9030: 01\r\nframe\r\nframe\r\n");
    Playback playback(bus, file);
    ASSERT_EQ(playback.open("gone.txt"), std::nullopt);
    EXPECT_EQ(playback.step().kind, StepKind::RegisterWrite);
    const PlaybackStep step = playback.step();
    EXPECT_EQ(step.kind, StepKind::OutputFailed);
    EXPECT_EQ(step.failure.message, "the board is gone");
    EXPECT_EQ(bus.frameEnds, 1) << "before the failure was asked for";
}

TEST(Playback, TheQuickPassCountsTheFramesOfAWholeInput) {
    EXPECT_EQ(countFrames("a.txt", memoryFile("frame\r\n9010: 10\r\n9030: 01\r\nframe,frame")), 3u);
    EXPECT_EQ(countFrames("a.txt", memoryFile("")), 0u);
    FileCalls missing = memoryFile("");
    missing.openReadOnly = [](const char*) {
        errno = ENOENT;
        return -1;
    };
    EXPECT_EQ(countFrames("missing.txt", missing), std::nullopt);
}

}  // namespace

}  // namespace vrc7opl
