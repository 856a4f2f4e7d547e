// The renderer's command line: the instrument set.
#include "vrc7opl-render/options.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "platform/exit_status.h"

namespace vrc7opl {

namespace {
ParsedCommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "vrc7opl-render");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return parseRenderCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(RenderOptions, InstrumentSetIsOriginalUnlessChipIsAsked) {
    struct Case {
        std::vector<std::string> args;
        InstrumentSet expected;
    };
    const Case cases[] = {
        {{"in.txt", "out.wav"}, InstrumentSet::Original},
        {{"--instruments", "original", "in.txt", "out.wav"}, InstrumentSet::Original},
        {{"--instruments", "chip", "in.txt", "out.wav"}, InstrumentSet::Chip},
        {{"--instruments=chip", "-c", "mame", "in.txt", "out.wav"}, InstrumentSet::Chip},
        {{"in.txt", "--instruments", "chip", "out.wav"}, InstrumentSet::Chip},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = parse(c.args);
        ASSERT_TRUE(std::holds_alternative<RenderOptions>(parsed)) << c.args[0];
        EXPECT_EQ(std::get<RenderOptions>(parsed).instruments, c.expected) << c.args[0];
    }
}

TEST(RenderOptions, UnknownOrMissingInstrumentSetIsAUsageError) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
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
}  // namespace

}  // namespace vrc7opl
