/*
 * Checks which command lines ask for help or the version instead of naming a dump, and what text
 * each request gives. The first tests go through requestFor, which replaces the look at the file
 * system with one chosen name. The later ones read helpText directly, and the last also runs two
 * other built programs through the shell to compare versions.
 */
#include "player/help_request.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/player_process_runner.h"
#include "translate/instrument_set.h"

namespace vrc7opl {

namespace {

std::optional<HelpRequest> requestFor(std::vector<const char*> arguments,
                                      const std::string& existingName = "") {
    // The program's name goes first, as in a real argv, so the count passed on is one more than
    // the arguments of the case.
    arguments.insert(arguments.begin(), "vrc7opl");
    return helpRequest(static_cast<int>(arguments.size()), arguments.data(),
                       [&](const char* path) { return path == existingName; });
}

TEST(HelpRequest, OnlyTheWholeCommandLineAloneAsksForHelpOrTheVersion) {
    struct Case {
        std::vector<const char*> arguments;
        std::optional<HelpRequest> expected;
    };
    const Case cases[] = {
        {{"-h"}, HelpRequest::Usage},
        {{"--help"}, HelpRequest::Usage},
        {{"--version"}, HelpRequest::Version},
        // Everything else is a dump name, as it always was.
        {{}, std::nullopt},
        {{"--help", "song.txt"}, std::nullopt},
        {{"song.txt", "--help"}, std::nullopt},
        {{"--help", ""}, std::nullopt},  // "--help " is a name with a blank at its end
        {{" --help"}, std::nullopt},
        {{"--HELP"}, std::nullopt},
        {{"-help"}, std::nullopt},
        {{"--vers"}, std::nullopt},
        {{"-h -h"}, std::nullopt},
        {{"-V"}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Brackets around each argument make blanks and empty arguments visible when a case fails.
        for (const char* a : c.arguments) shown += std::string("[") + a + "]";
        EXPECT_EQ(requestFor(c.arguments), c.expected) << shown;
    }
}

TEST(HelpRequest, AFileOfThatNameIsPlayedInstead) {
    EXPECT_EQ(requestFor({"--help"}, "--help"), std::nullopt);
    EXPECT_EQ(requestFor({"--version"}, "--version"), std::nullopt);
    EXPECT_EQ(requestFor({"-h"}, "-h"), std::nullopt);
    // A file named like the other option does not count: just the name that was typed is looked
    // up.
    EXPECT_EQ(requestFor({"--help"}, "--version"), HelpRequest::Usage);
}

TEST(HelpText, UsageFitsAnEightyColumnTerminalAndNamesTheSettings) {
    const std::string text = helpText(HelpRequest::Usage);
    EXPECT_EQ(text.rfind("usage: vrc7opl DUMP\n", 0), 0u);
    // back() on an empty string is undefined, so the test must stop here if there is no text.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 79u) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    }
    for (const char* name : {"VRC7OPL_OUTPUT", "VRC7OPL_INSTRUMENTS", "VRC7OPL_TRACK",
                             "VRC7OPL_SECONDS", "VRC7OPL_STATUS", "VRC7OPL_APU_GAIN", "audio",
                             "wav:PATH", "log:PATH", "none", "port", "lpt:DEVICE", "serial:DEVICE"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    for (const InstrumentSetRow& set : instrumentSets())
        EXPECT_NE(text.find(std::string(set.playerHelp)), std::string::npos) << set.name;
}

// Every program says the one version that the build gives them all.
TEST(HelpText, EveryProgramReportsTheSameVersion) {
    const std::string version = helpText(HelpRequest::Version);
    ASSERT_EQ(version.rfind("vrc7opl ", 0), 0u);
    // The prefix is 8 characters long. The rest keeps its line end, so a bare line end would mean
    // that no version was given.
    const std::string number = version.substr(8);
    EXPECT_NE(number, "\n");
    e2e::TempDir dir;
    for (const char* program : {"vrc7opl-render", "compose-dump"}) {
        const std::string out = (dir / "out.txt").string();
        // Standard input is empty so that a program that reads it cannot hang the test, and stderr
        // joins the output so that stray messages fail the comparison.
        const std::string command = std::string(VRC7OPL_BUILD_DIR "/") + program +
                                    " --version </dev/null >" + out + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << program;
        const std::string said = e2e::readFile(out);
        // Program names differ, so the comparison starts after the first blank. With no blank,
        // npos + 1 wraps to 0 and the whole output is compared.
        EXPECT_EQ(said.substr(said.find(' ') + 1), number) << program << " said " << said;
    }
}

}  // namespace

}  // namespace vrc7opl
