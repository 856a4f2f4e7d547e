// The bundled example dump: what it plays, and that it is the composer's output of its notes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <variant>

#include "input/dump_reader.h"
#include "support/player_process_runner.h"

namespace vrc7opl {

namespace {
// Both paths are absolute if the build passes an absolute source directory, so the working
// directory does not matter then.
const std::string demoDump = VRC7OPL_SOURCE_DIR "/examples/demo.txt";
const std::string demoNotes = VRC7OPL_SOURCE_DIR "/examples/demo.notes";

// Replays the dump's register writes, keeping the last values of each channel, and judges the
// pitch at every key-on.
TEST(ExampleDump, PlaysHalfAMinuteOrMoreOnTheCustomInstrumentAndInstruments14And15) {
    DumpReader reader;
    ASSERT_EQ(reader.open(demoDump), std::nullopt);
    int frames = 0, customWrites = 0, keyOns = 0;
    std::set<int> instruments;
    int custom[8] = {};
    // A key-on write carries only the top bit of the frequency number, so the low eight bits and
    // the instrument must be remembered from earlier writes.
    int fnumLow[8] = {}, instrument[8] = {};
    for (;;) {
        NextEventResult result = reader.nextEvent();
        ASSERT_TRUE(std::holds_alternative<InputEvent>(result));
        const InputEvent event = std::get<InputEvent>(result);
        if (event.kind == InputEventKind::End) break;
        ASSERT_NE(event.kind, InputEventKind::TruncatedPair);
        if (event.kind == InputEventKind::Wait) ++frames;
        if (event.kind != InputEventKind::Write) continue;
        // Register 0x23, for example, gives group 0x20 and channel 3. In group 0x00 the same low
        // bits number the custom instrument's registers instead.
        const int group = event.registerNumber & 0x30;
        const int channel = event.registerNumber & 7;
        if (group == 0x00) {
            ++customWrites;
            custom[channel] = event.value;
        }
        if (group == 0x10) fnumLow[channel] = event.value;
        if (group == 0x30) {
            instrument[channel] = event.value >> 4;
            instruments.insert(event.value >> 4);
        }
        if (group == 0x20 && (event.value & 0x10)) {
            // The pitch heard is the carrier's: the written frequency times its multiple.
            ++keyOns;
            // With 0x22 stored and 0x19 written, fnum is 0x122 = 290 and block is 4, which gives
            // about 440 Hz at multiple 1.
            const int fnum = (event.value & 1) << 8 | fnumLow[channel];
            const int block = (event.value >> 1) & 7;
            const int multiple = instrument[channel] == 15   ? 3
                                 : instrument[channel] == 14 ? 1
                                                             : custom[1] & 0x0F;
            const double hertz = fnum * 49716.0 * (1 << block) / 524288.0 * multiple;
            // Distance from A at 440 Hz; a note in tune lies within 0.05 of a whole number.
            const double semitones = 12.0 * std::log2(hertz / 440.0);
            EXPECT_NEAR(semitones, std::round(semitones), 0.05) << hertz << " Hz, not in tune";
            // The number has nine bits. Below 256 it could be doubled and the block lowered by one
            // for the same pitch in finer steps.
            EXPECT_GE(fnum, 256) << "the finest block for " << hertz << " Hz";
            EXPECT_GT(hertz, 50.0);
            EXPECT_LT(hertz, 1100.0);
        }
    }
    // At 60 frames a second this is 30 to 60 seconds.
    EXPECT_GE(frames, 30 * 60);
    EXPECT_LE(frames, 60 * 60);
    EXPECT_EQ(customWrites, 8);
    // Instrument 0 is the custom one.
    EXPECT_EQ(instruments, (std::set<int>{0, 14, 15}));
    EXPECT_GT(keyOns, 100);
}

TEST(ExampleDump, EveryLineEndsInCrLf) {
    const std::string bytes = e2e::readFile(demoDump);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes.ends_with("\r\n"));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Both directions are checked: this finds an LF without its CR, the next test a CR without
        // its LF.
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "byte " << i;
        }
        if (bytes[i] == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "byte " << i;
        }
    }
}

TEST(ExampleDump, IsWhatTheComposerMakesOfItsNoteList) {
    const std::string composer = VRC7OPL_BUILD_DIR "/compose-dump";
    if (!std::filesystem::exists(composer)) GTEST_SKIP() << "compose-dump is not built";
    e2e::TempDir dir;
    const std::string out = (dir / "demo.txt").string();
    // The quotes keep a path with blanks as one argument in the shell.
    const std::string command = "'" + composer + "' '" + demoNotes + "' '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Comparing to a plain bool keeps a mismatch from printing both files in full.
    EXPECT_TRUE(e2e::readFile(out) == e2e::readFile(demoDump))
        << "examples/demo.txt is stale: run build/compose-dump examples/demo.notes "
           "examples/demo.txt";
}

}  // namespace

}  // namespace vrc7opl
