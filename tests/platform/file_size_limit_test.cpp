// Every program under a file-size limit (ulimit -f): the write past it fails like any failed
// write, with one line that names the file, exit 1 and no temporary file, where SIGXFSZ would
// kill the program without a word and leave its temporary files behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/dump_builder.h"
#include "support/player_process_runner.h"
#include "support/vgm_builder.h"

namespace vrc7opl {

namespace {
const std::string player = VRC7OPL_BUILD_DIR "/vrc7opl";
const std::string renderer = VRC7OPL_BUILD_DIR "/vrc7opl-render";
const std::string converter = VRC7OPL_BUILD_DIR "/vrc7opl-convert";
const std::string composer = VRC7OPL_BUILD_DIR "/compose-dump";

// 64 KiB in the shell's 512-byte blocks: every output below is larger.
constexpr int limitBlocks = 128;

// Random writes to every register a VRC7 song uses, 200 a frame: its log, captures and
// conversions pass the limit at once, and none of them compresses below it.
std::string randomWritesDump() {
    std::mt19937 noise(5);
    DumpBuilder dump;
    for (int frame = 0; frame < 400; ++frame) {
        for (int i = 0; i < 200; ++i) {
            const unsigned pick = noise() % 30;  // 0x00-0x07, then six each of 0x10, 0x20, 0x30
            const int reg = pick < 8 ? static_cast<int>(pick)
                                     : 0x10 * static_cast<int>((pick - 8) / 6 + 1) +
                                           static_cast<int>((pick - 8) % 6);
            dump.write(reg, static_cast<int>(noise() & 0xFF));
        }
        dump.frames(1);
    }
    return dump.text();
}

// `argv` run under the limit, through the shell that sets it.
e2e::Command limited(std::vector<std::string> argv, const std::string& output) {
    std::vector<std::string> shell{
        "/bin/sh", "-c", "ulimit -f " + std::to_string(limitBlocks) + " && exec \"$0\" \"$@\""};
    shell.insert(shell.end(), argv.begin(), argv.end());
    return {shell, e2e::environmentWithOutput(output)};
}
}  // namespace

TEST(FileSizeLimit, EveryOutputReportsTheFailedWriteAndLeavesNoTemporaryFile) {
    struct Case {
        std::vector<std::string> argv;
        std::string output;  // VRC7OPL_OUTPUT
        std::string err;
        // What the directory holds after, beside the inputs: a log is written as it goes.
        std::vector<std::string> left = {};
    };
    // The line of a program whose output file `out` took no more.
    const auto tooLarge = [](const std::string& program, const std::string& out) {
        return program + ": cannot write '" + out + "': File too large\n";
    };
    const std::vector<Case> cases = {
        {{player, "song.txt"},
         "log:out.log",
         "vrc7opl: writing the log 'out.log' failed: File too large\n",
         {"out.log"}},
        {{renderer, "-q", "song.txt", "out.wav"}, "none", tooLarge("vrc7opl-render", "out.wav")},
        {{renderer, "-q", "song.txt", "out.vgm"}, "none", tooLarge("vrc7opl-render", "out.vgm")},
        {{renderer, "-q", "song.txt", "out.dro"}, "none", tooLarge("vrc7opl-render", "out.dro")},
        {{renderer, "-q", "song.txt", "out.vgz"}, "none", tooLarge("vrc7opl-render", "out.vgz")},
        {{converter, "song.vgm", "out.txt"}, "none", tooLarge("vrc7opl-convert", "out.txt")},
        {{converter, "song.txt", "out.vgm"}, "none", tooLarge("vrc7opl-convert", "out.vgm")},
        {{converter, "song.txt", "out.vgz"}, "none", tooLarge("vrc7opl-convert", "out.vgz")},
        {{composer, "song.notes", "out.txt"}, "none", tooLarge("compose-dump", "out.txt")},
    };
    const std::string dump = randomWritesDump();
    const std::string vgm = test::randomWritesSong(40000).bytes();
    for (const Case& c : cases) {
        e2e::TempDir dir;
        e2e::writeFile(dir / "song.txt", dump);
        e2e::writeFile(dir / "song.vgm", vgm);
        // 30 steps of 600 frames: a dump of about 126 KB.
        e2e::writeFile(dir / "song.notes", "frames-per-step 600\nvoice 0 1 0\n0: A4:30\n");
        const std::string what = c.argv[0] + " " + c.argv.back();
        e2e::ChildProcess child(limited(c.argv, c.output), dir.path);
        const e2e::Outcome outcome = child.finish(60);
        ASSERT_FALSE(outcome.timedOut) << what;
        EXPECT_EQ(outcome.signal, 0) << what;
        EXPECT_EQ(outcome.exitStatus, 1) << what;
        EXPECT_EQ(outcome.err, c.err) << what;
        std::vector<std::string> expected{"song.notes", "song.txt", "song.vgm"};
        expected.insert(expected.end(), c.left.begin(), c.left.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(e2e::namesIn(dir.path), expected) << what;
    }
}

}  // namespace vrc7opl
