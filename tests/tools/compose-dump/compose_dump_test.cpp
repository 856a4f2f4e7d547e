// The built composer as a process: its help and version, and that a file is still a file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/player_process_runner.h"

namespace vrc7opl {

namespace {

// status is the composer's exit status, or -1 when the shell itself did not exit normally, which
// matches no status the tests expect.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// std::system returns a status and no text, so both streams go to files in dir and are read back.
// The cd makes relative names in arguments resolve there. arguments goes in unquoted, so one
// string can hold several words, or none.
Result runComposer(const e2e::TempDir& dir, const std::string& arguments) {
    const std::string out = (dir / "stdout.txt").string();
    const std::string err = (dir / "stderr.txt").string();
    const std::string command = "cd '" + dir.path.string() +
                                "' && timeout 60 " VRC7OPL_BUILD_DIR "/compose-dump " + arguments +
                                " </dev/null >" + out + " 2>" + err;
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, e2e::readFile(out), e2e::readFile(err)};
}

TEST(ComposeDump, HelpAndVersionAnswerOnStdoutAndSucceed) {
    e2e::TempDir dir;
    for (const char* option : {"-h", "--help", "notes.txt --help"}) {
        const Result r = runComposer(dir, option);
        EXPECT_EQ(r.status, 0) << option;
        // rfind from position 0 can match at the start alone, so a result of 0 means the text
        // begins with the usage line.
        EXPECT_EQ(r.out.rfind("usage: compose-dump NOTES [OUT]\n", 0), 0u) << option << r.out;
        EXPECT_EQ(r.err, "") << option;
    }
    const Result version = runComposer(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "compose-dump " VRC7OPL_VERSION "\n");
    // In "notes.txt --help" the option stands where OUT would, so a file of that name would show
    // it had been taken as the output.
    EXPECT_FALSE(std::filesystem::exists(dir / "--help"));
}

TEST(ComposeDump, NamesWhatItCannotReadAndRefusesAWrongCommandLine) {
    e2e::TempDir dir;
    const Result missing = runComposer(dir, "missing.notes");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "compose-dump: cannot read 'missing.notes': No such file or directory\n");
    // The reason is the OS's, whichever step refused it.
    std::filesystem::create_directory(dir / "folder.notes");
    const Result folder = runComposer(dir, "folder.notes");
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "compose-dump: cannot read 'folder.notes': Is a directory\n");
    e2e::writeFile(dir / "one.notes", "voice 0 1 0\n0: A4:2\n");
    const Result unwritable = runComposer(dir, "one.notes no-such-dir/out.txt");
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err,
              "compose-dump: cannot write 'no-such-dir/out.txt': No such file or directory\n");
    // /dev/full can be opened but refuses the bytes, so this reaches the write error where the
    // case before fails at opening.
    const Result full = runComposer(dir, "one.notes /dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "compose-dump: cannot write '/dev/full': No space left on device\n");
    // A wrong command line gives 2, where a file that fails gives 1.
    const Result none = runComposer(dir, "");
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("usage: compose-dump NOTES [OUT]"), std::string::npos);

    const Result composed = runComposer(dir, "one.notes");
    EXPECT_EQ(composed.status, 0) << composed.err;
    EXPECT_NE(composed.out.find("frame"), std::string::npos);
}

}  // namespace

}  // namespace vrc7opl
