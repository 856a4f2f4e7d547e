// The renderer's output types as a process: chosen by extension, the same writes as a WAV
// render, and failures that leave nothing behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/player_process_runner.h"

namespace vrc7opl {

namespace fs = std::filesystem;

namespace {
// Adjacent string literals join at compile time, so the build directory macro has to be a string
// literal here, not a variable.
const std::string renderer = VRC7OPL_BUILD_DIR "/vrc7opl-render";
// This path carries its own single quotes, so it goes into a command as it stands, without
// quoted().
const std::string demo = "'" VRC7OPL_SOURCE_DIR "/examples/demo.txt'";

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// status is the exit code, or -1 when the command did not exit normally.
struct Result {
    int status;
    std::string err;
};

Result run(const std::string& command, const fs::path& dir) {
    const fs::path err = dir / "stderr.txt";
    // The renderer runs under a 120 s limit. On expiry timeout exits with 124, which matches no
    // status expected here, so a hang fails the test instead of blocking it.
    const std::string line = "timeout 120 " + command + " </dev/null >/dev/null 2>" + quoted(err);
    const int raw = std::system(line.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, e2e::readFile(err)};
}

TEST(CaptureRender, OutputTypeComesFromTheExtension) {
    e2e::TempDir dir;
    for (const char* name : {"a.wav", "b.VGM", "c.vgz", "d.Dro"}) {
        Result r = run(renderer + " -q " + demo + " " + quoted(dir / name), dir.path);
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    }
    // No temporary file stays beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 5)
        << "four files and stderr.txt";
    EXPECT_EQ(e2e::readFile(dir / "b.VGM").substr(0, 4), "Vgm ");
    EXPECT_EQ(e2e::readFile(dir / "c.vgz").substr(0, 2), "\x1F\x8B");
    EXPECT_EQ(e2e::readFile(dir / "d.Dro").substr(0, 8), "DBRAWOPL");
    // Only the last extension counts, so g.wav.txt is refused as .txt. The trailing slash in
    // h.vgm/ leaves an empty file name and so no extension.
    for (const char* name : {"e.mp3", "f", "g.wav.txt", "h.vgm/"}) {
        Result r = run(renderer + " -q " + demo + " " + quoted(dir / name), dir.path);
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_NE(r.err.find("accepted: .wav, .vgm, .vgz, .dro"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    }
}

TEST(CaptureRender, PortLogIsTheWavRendersLog) {
    e2e::TempDir dir;
    for (const char* type : {"wav", "vgm", "dro"}) {
        const std::string out = quoted(dir / (std::string("out.") + type));
        const std::string log = quoted(dir / (std::string(type) + ".log"));
        Result r = run(renderer + " -q --port-log " + log + " " + demo + " " + out, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string wavLog = e2e::readFile(dir / "wav.log");
    // Without this check three empty logs would compare equal and the test would pass on nothing.
    ASSERT_FALSE(wavLog.empty());
    EXPECT_EQ(e2e::readFile(dir / "vgm.log"), wavLog);
    EXPECT_EQ(e2e::readFile(dir / "dro.log"), wavLog);
}

TEST(CaptureRender, FailuresExitOneAndLeaveNothingBehind) {
    e2e::TempDir dir;
    // The outputs get a directory of their own because run() puts stderr.txt in dir, which is
    // therefore never empty at the end.
    fs::create_directory(dir / "out");
    for (const char* name : {"a.vgm", "b.vgz", "c.dro"}) {
        const std::string out = quoted(dir / "out" / name);
        // A full disk: the file size limit (2 KB) stops the file part-way.
        Result full = run(
            "bash -c \"trap '' XFSZ; ulimit -f 4; exec " + renderer + " " + demo + " " + out + "\"",
            dir.path);
        // An ignored signal stays ignored across exec, so passing the size limit makes the write
        // fail with an error the renderer can report. With XFSZ at its default the signal would
        // kill the process and there would be no exit status 1.
        EXPECT_EQ(full.status, 1) << name;
        EXPECT_NE(full.err.find("cannot write '" + (dir / "out" / name).string() + "'"),
                  std::string::npos)
            << full.err;
        Result missing = run(renderer + " " + quoted(dir / "none.txt") + " " + out, dir.path);
        EXPECT_EQ(missing.status, 1);
        Result noDir = run(renderer + " " + demo + " " + quoted(dir / "no-dir" / name), dir.path);
        EXPECT_EQ(noDir.status, 1);
        EXPECT_NE(noDir.err.find("cannot create"), std::string::npos) << noDir.err;
        // Opening /dev/full succeeds but writes to it fail with no space left, so this reaches the
        // log's write error while the output itself could be written. The output must be gone too.
        Result fullLog = run(renderer + " --port-log /dev/full " + demo + " " + out, dir.path);
        EXPECT_EQ(fullLog.status, 1);
        EXPECT_NE(fullLog.err.find("cannot write '/dev/full'"), std::string::npos) << fullLog.err;
    }
    EXPECT_TRUE(fs::is_empty(dir / "out")) << "a partial file was left behind";
}
}  // namespace

}  // namespace vrc7opl
