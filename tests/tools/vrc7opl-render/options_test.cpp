// The renderer's command line: the instrument set, an NSF's track and length.
#include "vrc7opl-render/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/exit_status.h"

namespace vrc7opl {

namespace {
// Parses `args` as a real command line would be. The vector is taken by value because argv needs
// writable char pointers, and the strings behind them belong to this copy, which lives until the
// call returns. The result holds either RenderOptions or a Failure, and the tests below check
// which one before they read it.
ParsedCommandLine parse(std::vector<std::string> args) {
    // Option scanning starts at argv[1], so slot 0 needs a program name or the first argument
    // would be skipped. This has to come before the pointers are taken: inserting moves the
    // strings and would leave earlier pointers dangling.
    args.insert(args.begin(), "vrc7opl-render");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The count leaves out the closing null, as main's argc does: two arguments give a count of 3
    // and an argv of 4 entries.
    return parseRenderCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(RenderOptions, InstrumentSetIsTheInputsUnlessOneIsAsked) {
    struct Case {
        std::vector<std::string> args;
        // Empty when the command line names no set, which is a different result from asking for
        // either set by name.
        std::optional<InstrumentSet> expected;
    };
    const Case cases[] = {
        {{"in.txt", "out.wav"}, std::nullopt},
        {{"--instruments", "original", "in.txt", "out.wav"}, InstrumentSet::Original},
        {{"--instruments", "chip", "in.txt", "out.wav"}, InstrumentSet::Chip},
        {{"--instruments=chip", "-c", "mame", "in.txt", "out.wav"}, InstrumentSet::Chip},
        {{"in.txt", "--instruments", "chip", "out.wav"}, InstrumentSet::Chip},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = parse(c.args);
        // std::get throws on the wrong alternative, so the kind of result is asserted first; a
        // failed assert leaves the test there and the remaining cases do not run.
        ASSERT_TRUE(std::holds_alternative<RenderOptions>(parsed)) << c.args[0];
        EXPECT_EQ(std::get<RenderOptions>(parsed).instruments, c.expected) << c.args[0];
    }
}

// --instruments and the usage take their sets from the table: every row is named, parsed and
// listed in the refusal.
TEST(RenderOptions, EveryInstrumentSetRowIsTakenAndListed) {
    const std::string usage = renderUsage;
    // "rom" has to stay a name that no row of the table bears, or this line would parse and the
    // assert below would fail. The one refusal is then searched for each row's name inside the
    // loop.
    const ParsedCommandLine refused = parse({"--instruments", "rom", "in.txt", "out.wav"});
    ASSERT_TRUE(std::holds_alternative<Failure>(refused));
    for (const InstrumentSetRow& row : instrumentSets()) {
        const std::string name(row.name);
        const ParsedCommandLine parsed = parse({"--instruments=" + name, "in.txt", "out.wav"});
        ASSERT_TRUE(std::holds_alternative<RenderOptions>(parsed)) << name;
        EXPECT_EQ(std::get<RenderOptions>(parsed).instruments, row.set) << name;
        EXPECT_NE(std::get<Failure>(refused).message.find(name), std::string::npos) << name;
        // The row's help text must appear in the usage verbatim, as one unbroken piece.
        EXPECT_NE(usage.find(std::string(row.renderHelp)), std::string::npos) << name;
    }
}

TEST(RenderOptions, UnknownOrMissingInstrumentSetIsAUsageError) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // An empty string after the option still counts as its argument, so it is refused as an
    // unknown set named '' and not as a missing argument.
    const Case cases[] = {
        {{"--instruments", "rom", "in.txt", "out.wav"},
         "unknown instrument set 'rom' (accepted: original, chip)"},
        {{"--instruments", "", "in.txt", "out.wav"},
         "unknown instrument set '' (accepted: original, chip)"},
        // The message names the option, not an operand that getopt has moved.
        {{"in.txt", "out.wav", "--instruments"}, "option '--instruments' needs an argument"},
        {{"in.txt", "out.wav", "-c"}, "option '-c' needs an argument"},
        {{"-q", "in.txt", "--port-log"}, "option '--port-log' needs an argument"},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = parse(c.args);
        ASSERT_TRUE(std::holds_alternative<Failure>(parsed)) << c.message;
        EXPECT_EQ(std::get<Failure>(parsed).message, c.message);
        EXPECT_EQ(std::get<Failure>(parsed).exitStatus, exit_status::refused) << c.message;
    }
}
TEST(RenderOptions, TrackAndSecondsChooseAnNsfsSongAndItsLongestLength) {
    struct Case {
        std::vector<std::string> args;
        // Empty both when no track is asked for and for "all"; the flag below tells the two apart.
        std::optional<int> track;
        bool all;
        double seconds;
        bool given;  // the user's: it bounds the file's own length too
    };
    // 150 is the length used when none is given. Asking for 150 outright gives the same number but
    // sets the given flag, so the two rows differ only there. 256 and 86400 are the highest values
    // taken.
    const Case cases[] = {
        {{"in.nsf", "out.wav"}, std::nullopt, false, 150, false},
        {{"--track", "3", "in.nsf", "out.wav"}, 3, false, 150, false},
        {{"--track=256", "--seconds", "2.5", "in.nsf", "out.vgm"}, 256, false, 2.5, true},
        {{"--track", "all", "in.nsf", "out.vgm"}, std::nullopt, true, 150, false},
        {{"in.nsf", "out.wav", "--seconds=0.1"}, std::nullopt, false, 0.1, true},
        {{"--seconds", "150", "in.nsf", "out.wav"}, std::nullopt, false, 150, true},
        {{"--seconds", ".5", "in.nsf", "out.wav"}, std::nullopt, false, 0.5, true},
        {{"--seconds", "86400", "in.nsf", "out.wav"}, std::nullopt, false, 86400, true},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = parse(c.args);
        ASSERT_TRUE(std::holds_alternative<RenderOptions>(parsed)) << c.args[0];
        const RenderOptions& options = std::get<RenderOptions>(parsed);
        EXPECT_EQ(options.track, c.track) << c.args[0];
        EXPECT_EQ(options.allTracks, c.all) << c.args[0];
        // Compared exactly, with no tolerance: the text "0.1" must convert to the same double as
        // the literal 0.1 in the table.
        EXPECT_EQ(options.seconds, c.seconds) << c.args[0];
        EXPECT_EQ(options.secondsGiven, c.given) << c.args[0];
    }
    // Lengths are plain decimal digits with at most one point. Forms that strtod would accept,
    // such as nan, 0x10, 1e2, +3 or a leading space, are refused, and 86400.5 falls just past the
    // limit accepted above. In the last row each argument is valid alone; it is the pairing of all
    // tracks with "-" that is refused.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--track", "0", "in.nsf", "out.wav"},
         "invalid track '0' (a song number from 1 to 256, or all)"},
        {{"--track", "2x", "in.nsf", "out.wav"},
         "invalid track '2x' (a song number from 1 to 256, or all)"},
        {{"--track", "257", "in.nsf", "out.wav"},
         "invalid track '257' (a song number from 1 to 256, or all)"},
        {{"--seconds", "0", "in.nsf", "out.wav"},
         "invalid length '0' (a number of seconds above 0, up to 86400)"},
        {{"--seconds", "nan", "in.nsf", "out.wav"},
         "invalid length 'nan' (a number of seconds above 0, up to 86400)"},
        {{"--seconds", "0x10", "in.nsf", "out.wav"},
         "invalid length '0x10' (a number of seconds above 0, up to 86400)"},
        {{"--seconds", "1e2", "in.nsf", "out.wav"},
         "invalid length '1e2' (a number of seconds above 0, up to 86400)"},
        {{"--seconds", " 3", "in.nsf", "out.wav"},
         "invalid length ' 3' (a number of seconds above 0, up to 86400)"},
        {{"--seconds", "3 ", "in.nsf", "out.wav"},
         "invalid length '3 ' (a number of seconds above 0, up to 86400)"},
        {{"--seconds", "+3", "in.nsf", "out.wav"},
         "invalid length '+3' (a number of seconds above 0, up to 86400)"},
        {{"--seconds", "-1", "in.nsf", "out.wav"},
         "invalid length '-1' (a number of seconds above 0, up to 86400)"},
        {{"--seconds", "1.2.3", "in.nsf", "out.wav"},
         "invalid length '1.2.3' (a number of seconds above 0, up to 86400)"},
        {{"--seconds", ".", "in.nsf", "out.wav"},
         "invalid length '.' (a number of seconds above 0, up to 86400)"},
        {{"--seconds", "86400.5", "in.nsf", "out.wav"},
         "invalid length '86400.5' (a number of seconds above 0, up to 86400)"},
        {{"--track", "all", "in.nsf", "-"}, "--track all writes a file per song: name OUT, not -"},
    };
    for (const auto& [args, message] : refused) {
        const ParsedCommandLine parsed = parse(args);
        ASSERT_TRUE(std::holds_alternative<Failure>(parsed)) << message;
        EXPECT_EQ(std::get<Failure>(parsed).message, message);
        EXPECT_EQ(std::get<Failure>(parsed).exitStatus, exit_status::refused);
    }
}

TEST(RenderOptions, ApuGainMovesTheNesChannelsInDecibelsOrMutesThem) {
    // A SourceLevel is written here as its decibels, then whether it is muted. "off" gives 0 dB
    // with the mute set, while no option must equal a default-built level. "-6" and "-60" follow
    // the option as separate words, so a leading dash must not make them read as options. Both
    // ends of the range, -60 and 20, are accepted.
    const std::pair<std::vector<std::string>, SourceLevel> cases[] = {
        {{"in.nsf", "out.wav"}, {}},
        {{"--apu-gain", "-6", "in.nsf", "out.wav"}, {-6, false}},
        {{"--apu-gain=2.5", "in.nsf", "out.wav"}, {2.5, false}},
        {{"--apu-gain", "20", "in.nsf", "out.wav"}, {20, false}},
        {{"--apu-gain", "-60", "in.nsf", "out.wav"}, {-60, false}},
        {{"--apu-gain", "off", "in.nsf", "out.wav"}, {0, true}},
    };
    for (const auto& [args, level] : cases) {
        const ParsedCommandLine parsed = parse(args);
        ASSERT_TRUE(std::holds_alternative<RenderOptions>(parsed)) << args[0];
        EXPECT_EQ(std::get<RenderOptions>(parsed).apuLevel, level) << args[0];
    }
    // 20.5 and -61 lie just outside the range. The others show that a unit, a leading space,
    // infinity, an empty value and "off" in capitals are not taken. Each literal becomes a
    // std::string so that the expected message can be joined around it.
    for (const std::string refused :
         {"20.5", "-61", "loud", "", "6dB", " 3", "inf", "nan", "OFF"}) {
        const ParsedCommandLine parsed = parse({"--apu-gain", refused, "in.nsf", "out.wav"});
        ASSERT_TRUE(std::holds_alternative<Failure>(parsed)) << refused;
        EXPECT_EQ(std::get<Failure>(parsed).message,
                  "invalid 2A03 gain '" + refused + "' (a number of dB from -60 to 20, or off)");
        EXPECT_EQ(std::get<Failure>(parsed).exitStatus, exit_status::refused);
    }
}

}  // namespace

}  // namespace vrc7opl
