// The built-in instruments' example dump: what it plays, and that it is the composer's output
// of its notes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <variant>
#include <vector>

#include "input/dump_reader.h"
#include "support/player_process_runner.h"

namespace vrc7opl {

namespace {
const std::string romDump = VRC7OPL_SOURCE_DIR "/examples/rom-instruments.txt";
const std::string romNotes = VRC7OPL_SOURCE_DIR "/examples/rom-instruments.notes";

TEST(RomInstrumentsExample, ToursEveryBuiltInInstrumentInTuneAtTheWrittenPitch) {
    DumpReader reader;
    ASSERT_EQ(reader.open(romDump), std::nullopt);
    std::vector<int> tour;  // channel 0's instruments, in order
    // The latest values written for each channel, kept because the key-on write carries only the
    // top bit of the pitch number and says nothing of the instrument.
    int fnumLow[8] = {}, instrument[8] = {};
    int builtInKeyOns = 0;
    for (;;) {
        NextEventResult result = reader.nextEvent();
        ASSERT_TRUE(std::holds_alternative<InputEvent>(result));
        const InputEvent event = std::get<InputEvent>(result);
        if (event.kind == InputEventKind::End) break;
        if (event.kind != InputEventKind::Write) continue;
        const int group = event.registerNumber & 0x30;
        // The mask keeps the index inside the arrays of eight: register 0x35 gives group 0x30 and
        // channel 5.
        const int channel = event.registerNumber & 7;
        if (group == 0x10) fnumLow[channel] = event.value;
        if (group == 0x30) {
            instrument[channel] = event.value >> 4;
            // Every such write is recorded, even one that changes only the low four bits, so the
            // comparison below needs exactly fifteen of them, in order.
            if (channel == 0) tour.push_back(instrument[0]);
        }
        if (group == 0x20 && (event.value & 0x10) && instrument[channel] != 0) {
            // The chip's instruments sound at the written frequency.
            ++builtInKeyOns;
            // The ninth bit comes from this write, the lower eight from the stored one: 0x19 over
            // a stored 34 gives fnum 290 and block 4, hence 439.99 Hz, well under 0.05 semitone
            // from 440 Hz.
            const int fnum = (event.value & 1) << 8 | fnumLow[channel];
            const int block = (event.value >> 1) & 7;
            const double hertz = fnum * 49716.0 * (1 << block) / 524288.0;
            const double semitones = 12.0 * std::log2(hertz / 440.0);
            EXPECT_NEAR(semitones, std::round(semitones), 0.05) << hertz << " Hz, not in tune";
        }
    }
    EXPECT_EQ(tour, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    // The total covers all channels: more than 60 key-ons, with no check of how they are shared
    // among the instruments.
    EXPECT_GT(builtInKeyOns, 15 * 4);
}

TEST(RomInstrumentsExample, IsWhatTheComposerMakesOfItsNoteList) {
    const std::string composer = VRC7OPL_BUILD_DIR "/compose-dump";
    if (!std::filesystem::exists(composer)) GTEST_SKIP() << "compose-dump is not built";
    e2e::TempDir dir;
    const std::string out = (dir / "rom-instruments.txt").string();
    const std::string command = "'" + composer + "' '" + romNotes + "' '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Comparing inside EXPECT_TRUE makes a failure print the message below instead of both files'
    // contents.
    EXPECT_TRUE(e2e::readFile(out) == e2e::readFile(romDump))
        << "examples/rom-instruments.txt is stale: run build/compose-dump "
           "examples/rom-instruments.notes examples/rom-instruments.txt";
}
}  // namespace

}  // namespace vrc7opl
