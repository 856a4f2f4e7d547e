// The YM2413 example: it plays as a YM2413, every drum of its beat keyed on the OPL2's rhythm
// section, and it is what its script writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "player/playback.h"
#include "support/player_process_runner.h"
#include "support/recording_bus.h"

namespace vrc7opl {

namespace {
// The directory macro must expand to a string literal, since it is joined to the path by
// adjacency.
const std::string example = VRC7OPL_SOURCE_DIR "/examples/ym2413-beat.vgm";
const std::string script = VRC7OPL_SOURCE_DIR "/examples/ym2413-beat.py";

TEST(Ym2413Example, PlaysEveryDrumInRhythmModeAndTheMelodyChannels) {
    RecordingBus bus;
    Playback playback(bus);
    playback.startUpMixer();
    playback.startUpChip();
    ASSERT_EQ(playback.open(example), std::nullopt);
    EXPECT_TRUE(playback.inputInfo().holds(SoundChip::Ym2413));
    // Start-up and opening writes are dropped, so only keys set while stepping count.
    bus.writes.clear();
    for (int steps = 0; playback.step().kind != StepKind::End; ++steps) ASSERT_LT(steps, 100000);
    int drumKeys = 0;
    std::set<int> keyedChannels;
    for (const auto& [reg, value] : bus.registerPairs()) {
        // Drum bits count only while the rhythm bit 0x20 is set, and are gathered over the whole
        // song, so the drums need not sound together: 0x30 adds 0x10.
        if (reg == 0xBD && (value & 0x20)) drumKeys |= value & 0x1F;
        // Bit 0x20 is the key, so 0xB3 with it set adds channel 3. The set must match exactly; a
        // key on channels 5 to 8 would fail the test.
        if (reg >= 0xB0 && reg <= 0xB8 && (value & 0x20)) keyedChannels.insert(reg - 0xB0);
    }
    EXPECT_EQ(drumKeys, 0x1F) << "bass drum, snare, tom, cymbal and hi-hat";
    EXPECT_EQ(keyedChannels, (std::set<int>{0, 1, 2, 3, 4}));
}

TEST(Ym2413Example, IsWhatItsScriptWrites) {
    if (std::system("command -v python3 >/dev/null") != 0) GTEST_SKIP() << "no python3";
    e2e::TempDir dir;
    const std::string out = (dir / "ym2413-beat.vgm").string();
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + out + "'").c_str()), 0);
    // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message.
    EXPECT_TRUE(e2e::readFile(out) == e2e::readFile(example))
        << "examples/ym2413-beat.vgm is stale: run python3 examples/ym2413-beat.py";
}
}  // namespace

}  // namespace vrc7opl
