// Stop signals end a render at once, whatever it is busy with, with 128 + the signal and no
// file under the name asked for.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/dump_builder.h"
#include "support/player_process_runner.h"
#include "support/vgm_builder.h"

namespace vrc7opl {

namespace fs = std::filesystem;

namespace {
const std::string renderer = VRC7OPL_BUILD_DIR "/vrc7opl-render";

// The renderer on `in` into `out` in `dir`, `signo` sent after `delaySeconds`: its outcome
// within a second of the signal.
e2e::Outcome renderStopped(const fs::path& dir, const std::string& in, const std::string& out,
                           int signo, double delaySeconds) {
    e2e::ChildProcess child(
        e2e::Command{{renderer, "-q", in, out}, e2e::environmentWithOutput("none")}, dir);
    ::usleep(static_cast<useconds_t>(delaySeconds * 1e6));
    child.signal(signo);
    return child.finish(1.0);
}

// Minutes of silence take seconds to render: the signal comes in the middle of it, when the
// card renders a long wait (a VGM's longest waits; a dump's empty frames).
TEST(RenderStopSignal, DuringALongSilenceEndsAtOnceAndLeavesNoFile) {
    test::VgmBuilder silence;
    for (int i = 0; i < 300; ++i) silence.wait(65535);  // 7.4 minutes
    DumpBuilder emptyFrames;
    emptyFrames.frames(100000);  // 28 minutes
    struct Case {
        const char* input;
        int signo;
    };
    for (const Case c :
         {Case{"silent.vgm", SIGTERM}, Case{"silent.vgm", SIGINT}, Case{"silent.vgm", SIGHUP},
          Case{"empty.txt", SIGINT}, Case{"empty.txt", SIGTERM}}) {
        e2e::TempDir dir;
        e2e::writeFile(dir / "silent.vgm", silence.bytes());
        e2e::writeFile(dir / "empty.txt", emptyFrames.text());
        const e2e::Outcome outcome = renderStopped(dir.path, c.input, "out.wav", c.signo, 0.3);
        ASSERT_FALSE(outcome.timedOut) << c.input << " " << c.signo << ": not stopped within 1 s";
        EXPECT_EQ(outcome.exitStatus, 128 + c.signo) << c.input << ": " << outcome.err;
        EXPECT_EQ(outcome.err, "") << c.input;
        EXPECT_EQ(e2e::namesIn(dir.path), (std::vector<std::string>{"empty.txt", "silent.vgm"}))
            << c.input << " " << c.signo;
    }
}

// A VGZ is the VGM captured whole, then compressed: a signal while it is compressed ends the
// run as well.
TEST(RenderStopSignal, WhileTheVgzIsCompressedEndsAtOnceAndLeavesNoFile) {
    e2e::TempDir dir;
    e2e::writeFile(dir / "song.vgm", test::randomWritesSong(3000000).bytes());
    // Signalled once the capture and the compressed file, under their temporary names, hold
    // bytes.
    const e2e::Outcome outcome = e2e::signalWhenFilesHaveBytes(
        // The original set: the chip set's custom-patch writes reach every note that plays it,
        // and its capture of these random writes takes five times as long (a minute under the
        // sanitizers) before the compression this is about.
        e2e::Command{{renderer, "-q", "--instruments", "original", "song.vgm", "out.vgz"},
                     e2e::environmentWithOutput("none")},
        dir.path, "out.vgz.", 2, SIGTERM);
    ASSERT_FALSE(outcome.timedOut) << "not stopped within 1 s";
    EXPECT_EQ(outcome.exitStatus, 128 + SIGTERM) << outcome.err;
    EXPECT_EQ(e2e::namesIn(dir.path), std::vector<std::string>{"song.vgm"});
}

}  // namespace

}  // namespace vrc7opl
