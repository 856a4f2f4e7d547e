// The built renderer as a process: same port writes as the player, exact length, repeatable
// output, and errors that leave nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "support/dump_builder.h"
#include "support/player_process_runner.h"
#include "support/vgm_builder.h"

namespace vrc7opl {

namespace fs = std::filesystem;

namespace {
// Runs the built programs through bash in a fresh temporary directory per test and judges them
// from outside, by exit status, stderr, stdout and the files left there. Inputs come from
// smallDump() or are built in the test, go to disk, and are named on a command line put together
// with quoted(). run() then waits for the process and returns a Result, so files are read after it
// has ended. Statuses follow one scheme: 0 for success, 1 for a failed run, 2 for a refused
// command line, 128 plus the number for a stop signal.
const std::string renderer = VRC7OPL_BUILD_DIR "/vrc7opl-render";
const std::string player = VRC7OPL_BUILD_DIR "/vrc7opl";

// Single quotes keep spaces and $ literal for the shell that parses them. The text itself must not
// hold a single quote, which would end the quoting early.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The status is -1 when the deadline passed. No test expects that value, so a hang fails even
// where an error status is wanted.
struct Result {
    int status;
    std::string err;
    std::string out;
};

std::string fileText(const fs::path& path) { return e2e::readFile(path); }

// Runs a shell command under a deadline, stdin from /dev/null; returns status, stderr, stdout.
Result run(const std::string& command, const fs::path& dir) {
    // The shell is bash by name because some commands use $'...' quoting, which a plain sh need
    // not know.
    e2e::ChildProcess child(
        e2e::Command{{"/bin/bash", "-c", command}, e2e::environmentWithOutput("none")}, dir);
    const e2e::Outcome outcome = child.finish(120);
    return {outcome.timedOut ? -1 : outcome.exitStatus, outcome.err, outcome.out};
}

// A short tune: the custom patch, a note on instrument 14 and one on 15, 45 frames.
std::string smallDump() {
    // The writes add up to 8 + 3 + 3 + 4 = 18 and the frames to 3 x 15 = 45, or 0.75 s at 60 a
    // second. The length and summary tests rely on these totals, so a change here has to be
    // carried over to them.
    DumpBuilder dump;
    const int custom[8] = {0x01, 0x21, 0x10, 0x03, 0xF0, 0xF0, 0x00, 0x0F};
    for (int i = 0; i < 8; ++i) dump.write(i, custom[i]);
    dump.write(0x30, 0x03).write(0x10, 0x5B).write(0x20, 0x18).frames(15);
    dump.write(0x31, 0xE4).write(0x11, 0x80).write(0x21, 0x16).frames(15);
    // The last write clears bit 4 of register 0x20, the key-on bit (0x18 becomes 0x08), so the
    // first note is released as the third begins.
    dump.write(0x32, 0xF2).write(0x12, 0xC0).write(0x22, 0x14).write(0x20, 0x08).frames(15);
    return dump.text();
}

// Returns the samples per channel from the header, or -1 with `rate` untouched if the file does
// not open as audio. SF_INFO is zeroed first, as libsndfile asks for when reading.
sf_count_t wavFrames(const fs::path& path, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return -1;
    sf_close(file);
    rate = info.samplerate;
    return info.frames;
}

TEST(Render, PortWritesEqualThePlayersLog) {
    e2e::TempDir dir;
    const fs::path dump = dir.path / "small.txt";
    std::ofstream(dump, std::ios::binary) << smallDump();
    // env sets the variable for this one command, over whatever environment run() hands down. The
    // bare "log:" and the quoted path join into one shell word.
    Result played = run("env VRC7OPL_OUTPUT=log:" + quoted((dir.path / "player.log").string()) +
                            " " + player + " " + quoted(dump.string()),
                        dir.path);
    ASSERT_EQ(played.status, 0) << played.err;
    Result rendered =
        run(renderer + " -q --port-log " + quoted((dir.path / "render.log").string()) + " " +
                quoted(dump.string()) + " " + quoted((dir.path / "out.wav").string()),
            dir.path);
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    const auto expected = e2e::loggedWrites(dir.path / "player.log");
    // Two empty logs would compare equal and prove nothing. The log must pass 1024 entries,
    // although the dump itself has 18 writes.
    ASSERT_GT(expected.size(), 2u * 256 * 2);
    EXPECT_EQ(e2e::loggedWrites(dir.path / "render.log"), expected);
}

TEST(Render, LengthIsTheFramesPlusTheStopDecayAndRendersRepeat) {
    e2e::TempDir dir;
    const fs::path dump = dir.path / "small.txt";
    std::ofstream(dump, std::ios::binary) << smallDump();
    const int frames = 45;
    for (int rate : {48000, 44100, 22050}) {
        const std::string rateText = std::to_string(rate);
        const fs::path first = dir.path / ("a" + rateText + ".wav");
        const fs::path second = dir.path / ("b" + rateText + ".wav");
        // Both renders have the same input and rate and differ in output name alone, so the WAV
        // must not depend on its name or on the time.
        for (const fs::path& out : {first, second}) {
            Result r = run(renderer + " -q -r " + rateText + " " + quoted(dump.string()) + " " +
                               quoted(out.string()),
                           dir.path);
            ASSERT_EQ(r.status, 0) << r.err;
        }
        int fileRate = 0;
        // The multiplication comes first and both divisions round down: at 48000 it is 36000 +
        // 12000 = 48000, at 22050 it is 16537 + 5512 = 22049, one short of a full second. This
        // call also fills fileRate, which the next line reads.
        EXPECT_EQ(wavFrames(first, fileRate), frames * rate / 60 + rate / 4) << rate;
        EXPECT_EQ(fileRate, rate);
        EXPECT_EQ(e2e::readFile(first), e2e::readFile(second)) << "renders differ at " << rate;
    }
}

TEST(Render, SummaryLineCountsFramesAndWrites) {
    e2e::TempDir dir;
    const fs::path dump = dir.path / "small.txt";
    std::ofstream(dump, std::ios::binary) << smallDump();
    Result r =
        run(renderer + " " + quoted(dump.string()) + " " + quoted((dir.path / "out.wav").string()),
            dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // The summary goes to stderr, which leaves stdout free for a WAV. It appears here because -q
    // is not given.
    EXPECT_NE(r.err.find("45 frames, 0.75 s of music, 18 register writes"), std::string::npos)
        << r.err;
}

TEST(Render, UsageErrorsExitTwoAndWriteNothing) {
    e2e::TempDir dir;
    const fs::path dump = dir.path / "small.txt";
    std::ofstream(dump, std::ios::binary) << smallDump();
    const std::string d = quoted(dump.string());
    const std::string out = quoted((dir.path / "out.wav").string());
    // The first part is spliced into the shell command as it stands, so paths in it are already
    // quoted. In "-qx" getopt accepts q and stops at x, and the message must name that letter and
    // not the cluster.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "missing operand"},
        {d, "missing operand"},
        {d + " " + out + " extra", "too many operands"},
        {"--bogus " + d + " " + out, "unknown option '--bogus'"},
        {"-x " + d + " " + out, "unknown option '-x'"},
        // After the names, getopt has moved past them: the option is still the one named.
        {d + " " + out + " -x", "unknown option '-x'"},
        {d + " -x " + out, "unknown option '-x'"},
        {d + " " + out + " --bogus", "unknown option '--bogus'"},
        {d + " " + out + " -qx", "unknown option '-x'"},
        {"-c opl9 " + d + " " + out, "unknown core 'opl9'"},
        {"-r 1000 " + d + " " + out, "invalid rate '1000'"},
        {"-r 48k " + d + " " + out, "invalid rate '48k'"},
        {d + " " + out + " -c", "needs an argument"},
    };
    for (const auto& [args, message] : cases) {
        Result r = run(renderer + " " + args, dir.path);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find(message), std::string::npos) << args << ": " << r.err;
        // The cases share one output name, so a file left by one would also fail those after it.
        EXPECT_FALSE(fs::exists(dir.path / "out.wav")) << args;
    }
}

TEST(Render, FailuresExitOneAndLeaveNothingBehind) {
    e2e::TempDir dir;
    const fs::path dump = dir.path / "small.txt";
    std::ofstream(dump, std::ios::binary) << smallDump();
    // The failing outputs that have a real parent directory mostly go in here. The directory
    // starts empty, so one check at the end catches finished files and temporary ones alike,
    // whatever their names.
    fs::create_directory(dir.path / "out");

    Result missing = run(renderer + " " + quoted((dir.path / "none.txt").string()) + " " +
                             quoted((dir.path / "out/a.wav").string()),
                         dir.path);
    EXPECT_EQ(missing.status, 1);
    // The dump and the outputs are named in one style, in the system's own words.
    EXPECT_EQ(missing.err, "vrc7opl-render: cannot read '" + (dir.path / "none.txt").string() +
                               "': No such file or directory\n");

    Result unwritable = run(renderer + " " + quoted(dump.string()) + " " +
                                quoted((dir.path / "no-such-dir/a.wav").string()),
                            dir.path);
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err, "vrc7opl-render: cannot create '" +
                                  (dir.path / "no-such-dir/a.wav").string() +
                                  "': No such file or directory\n");

    // A directory already holds the output's name, so no file can take its place.
    fs::create_directory(dir.path / "taken.wav");
    Result directory = run(
        renderer + " " + quoted(dump.string()) + " " + quoted((dir.path / "taken.wav").string()),
        dir.path);
    EXPECT_EQ(directory.status, 1);

    // A full disk: the file size limit stops the WAV part-way.
    Result full =
        run("bash -c \"trap '' XFSZ; ulimit -f 64; exec " + renderer + " " + quoted(dump.string()) +
                " " + quoted((dir.path / "out/a.wav").string()) + "\"",
            dir.path);
    // In bash the limit of 64 means 64 x 1024 = 65536 bytes, well under the 192 kB of one second
    // at 48000 Hz and 4 bytes a frame. SIGXFSZ is ignored, and exec keeps it so: the write then
    // returns an error the renderer can report, where the signal would have killed it.
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("cannot write"), std::string::npos) << full.err;

    // Writes to /dev/full fail with "no space" while opening it succeeds. Here the WAV can be
    // written and the log cannot, and the WAV must still not stay behind.
    Result fullLog = run(renderer + " --port-log /dev/full " + quoted(dump.string()) + " " +
                             quoted((dir.path / "out/b.wav").string()),
                         dir.path);
    EXPECT_EQ(fullLog.status, 1);
    EXPECT_NE(fullLog.err.find("No space left on device"), std::string::npos) << fullLog.err;

    EXPECT_TRUE(fs::is_empty(dir.path / "out")) << "a partial file was left behind";
    // The parent directory holds the dump and other entries, so it cannot be checked for
    // emptiness. A leftover is known by text after the extension, as in "taken.wav.x".
    for (const auto& entry : fs::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename().string().find(".wav."), std::string::npos)
            << entry.path();
}

// Silence from start to end is most often the wrong file: the player's notice, and no file.
TEST(Render, AnInputWithoutRegisterWritesIsNamedAndLeavesNoFile) {
    e2e::TempDir dir;
    DumpBuilder frames;
    frames.frames(30);
    test::VgmBuilder quiet;
    // 0x62 is VGM's wait of one sixtieth of a second, so this song has length but no writes.
    quiet.raw(std::string("\x62\x62", 2));
    const std::string dumpNotice = " holds no VRC7 register writes (is it a register dump?)\n";
    // The literal is split after \x7f because E and F are hex digits and would be read as part of
    // the escape. The explicit length of 16 keeps the zero bytes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty.txt", ""},
        {"binary.bin", std::string("\x7f"
                                   "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                                   16)},
        {"frames.txt", frames.text()},
        {"quiet.vgm", quiet.bytes()},
    };
    for (const auto& [name, bytes] : cases) {
        e2e::writeFile(dir / name, bytes);
        // The names are relative to the directory the command runs in, so the messages hold the
        // bare name and can be matched in full.
        const Result r = run(renderer + " -q " + name + " out.wav", dir.path);
        EXPECT_EQ(r.status, 1) << name;
        const std::string expected =
            name == "quiet.vgm" ? "vrc7opl-render: quiet.vgm holds no YM2413 writes (is it a VRC7 "
                                  "song?)\n"
                                : "vrc7opl-render: " + name + dumpNotice;
        EXPECT_NE(r.err.find(expected), std::string::npos) << name << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.wav")) << name;
    }
}

TEST(Render, AnOutputOrPortLogThatIsTheInputIsRefusedAndTheInputKept) {
    e2e::TempDir dir;
    const std::string dump = smallDump();
    // The input's format is its content's: a dump named .vgm is rendered as a dump.
    e2e::writeFile(dir.path / "song.vgm", dump);
    const std::string song = quoted((dir.path / "song.vgm").string());
    const std::string other = quoted((dir.path / "other.wav").string());
    // The second command spells the input's path with "./", so comparing the names as text would
    // not reveal that both are one file.
    for (const std::string& command :
         {renderer + " " + song + " " + song, renderer + " --port-log " +
                                                  quoted((dir.path / "./song.vgm").string()) + " " +
                                                  song + " " + other}) {
        const Result refused = run(command, dir.path);
        EXPECT_EQ(refused.status, 2) << command;
        EXPECT_NE(refused.err.find("will not write over the input"), std::string::npos)
            << refused.err;
        // Opening the output for writing would already have emptied the input, so the refusal has
        // to come before that.
        EXPECT_EQ(fileText(dir.path / "song.vgm"), dump) << command;
    }
    EXPECT_FALSE(fs::exists(dir.path / "other.wav"));
}

TEST(Render, ControlCharactersInNamesAndOptionsReachStderrAsQuestionMarks) {
    e2e::TempDir dir;
    // bash turns \e inside $'...' into the escape byte, which with "[2J" would clear a terminal.
    // That byte alone becomes "?"; the printable rest stays, so the name can still be recognised.
    const Result missing = run(renderer + " $'gone\\e[2J.txt' out.wav", dir.path);
    EXPECT_EQ(missing.status, 1);
    // rfind at position 0 tests for a prefix, which leaves the system's own error text after it
    // open.
    EXPECT_EQ(missing.err.rfind("vrc7opl-render: cannot read 'gone?[2J.txt': ", 0), 0u)
        << missing.err;
    const Result option = run(renderer + " --core $'x\\e[31m' a.txt out.wav", dir.path);
    EXPECT_EQ(option.status, 2);
    EXPECT_NE(option.err.find("'x?[31m'"), std::string::npos) << option.err;
    // The check covers the whole of stderr, so a second, unfiltered mention of the value would
    // fail too.
    EXPECT_EQ(option.err.find('\x1b'), std::string::npos) << option.err;
}

TEST(Render, AStopSignalWhileThePortLogFifoOpensEndsWithItsStatus) {
    e2e::TempDir dir;
    const fs::path dump = dir.path / "song.txt";
    e2e::writeFile(dump, smallDump());
    ASSERT_EQ(::mkfifo((dir.path / "log.fifo").c_str(), 0600), 0);
    // No reader ever opens the FIFO: the open waits until the signal.
    Result stopped =
        run(renderer + " --port-log " + quoted((dir.path / "log.fifo").string()) + " " +
                quoted(dump.string()) + " " + quoted((dir.path / "out.wav").string()) +
                " & sleep 0.3; kill -TERM $!; wait $!",
            dir.path);
    // wait passes on the status of the background renderer, 128 + 15 = 143, and as the last
    // command it sets that of the shell. The 0.3 s gives the renderer time to reach the open.
    EXPECT_EQ(stopped.status, 128 + SIGTERM);
    EXPECT_EQ(stopped.err, "");
}

// The small dump in `dir`, and its WAV rendered the usual way, from file to file.
struct SmallRender {
    fs::path dump;
    // The bytes of the WAV, not its path.
    std::string wav;
};
SmallRender smallRender(const fs::path& dir) {
    SmallRender render{dir / "small.txt", {}};
    std::ofstream(render.dump, std::ios::binary) << smallDump();
    const Result made = run(renderer + " -q " + quoted(render.dump.string()) + " " +
                                quoted((dir / "file.wav").string()),
                            dir);
    // ASSERT cannot be used in a function that returns a value. After a failure here the caller
    // goes on, and its own comparisons work with whatever was read.
    EXPECT_EQ(made.status, 0) << made.err;
    render.wav = fileText(dir / "file.wav");
    return render;
}

TEST(Render, ADumpOnStandardInputRendersAsTheFileDoes) {
    e2e::TempDir dir;
    const SmallRender render = smallRender(dir.path);
    const fs::path dump = render.dump;
    // run() gives the command /dev/null as stdin; the pipe inside it replaces that for the
    // renderer alone.
    const Result piped = run("bash -c \"cat " + quoted(dump.string()) + " | " + renderer +
                                 " -q - " + quoted((dir.path / "pipe.wav").string()) + "\"",
                             dir.path);
    ASSERT_EQ(piped.status, 0) << piped.err;
    // A pipe's length is not known ahead: its WAV keeps room to become an RF64 (a JUNK chunk
    // of 36 bytes) and holds the same samples.
    const std::string pipedWav = fileText(dir.path / "pipe.wav");
    // Byte 12 follows "RIFF", the size and "WAVE". This is an ASSERT because substr below throws
    // if the file is shorter than its start position.
    ASSERT_EQ(pipedWav.substr(12, 4), "JUNK");
    // The extra chunk moves the samples from byte 44 to 44 + 36 = 80. EXPECT_TRUE keeps a failure
    // from printing two whole WAVs.
    EXPECT_TRUE(pipedWav.substr(80) == render.wav.substr(44)) << "the samples differ";
}

TEST(Render, DashAsTheOutputWritesTheWavToStandardOutput) {
    e2e::TempDir dir;
    const SmallRender render = smallRender(dir.path);
    const fs::path dump = render.dump;
    const std::string& file = render.wav;
    // From a file the length is known ahead: the very bytes of the file.
    const Result out = run(renderer + " -q " + quoted(dump.string()) + " -", dir.path);
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(out.out == file) << "stdout differs from the file";
    // From a pipe as well: the streaming form's sizes, the same samples.
    const Result piped =
        run("cat " + quoted(dump.string()) + " | " + renderer + " -q - -", dir.path);
    ASSERT_EQ(piped.status, 0) << piped.err;
    // Equal sizes mean a plain 44-byte header, without the extra chunk that a piped dump gets in a
    // file.
    ASSERT_EQ(piped.out.size(), file.size());
    // Bytes 4 and 40 hold the RIFF and data sizes. A stream cannot be patched afterwards, so both
    // are set to the largest value, 0xFFFFFFFF, in place of a length.
    EXPECT_EQ(piped.out.substr(4, 4), std::string(4, '\xFF'));
    EXPECT_EQ(piped.out.substr(40, 4), std::string(4, '\xFF'));
    EXPECT_TRUE(piped.out.substr(44) == file.substr(44)) << "the samples differ";
}

// A looped VGM plays its passes and fades out: on standard output too, whose header's length
// is fixed ahead (it once counted one pass, and the render was cut there).
TEST(Render, ALoopedVgmOnStandardOutputHoldsEveryPassAndTheFade) {
    e2e::TempDir dir;
    test::VgmBuilder song;
    song.write(0x30, 0x10).write(0x10, 0xAC).write(0x20, 0x18).frame();
    // The loop starts at the current end of the data: the first frame plays once, the two frames
    // after it repeat.
    song.loopAt = song.data.size();
    song.write(0x20, 0x18).frame().frame();
    e2e::writeFile(dir / "loop.vgm", song.bytes());
    const Result file = run(renderer + " -q --loops 2 loop.vgm file.wav", dir.path);
    ASSERT_EQ(file.status, 0) << file.err;
    const Result out = run(renderer + " -q --loops 2 loop.vgm -", dir.path);
    ASSERT_EQ(out.status, 0) << out.err;
    const std::string wav = fileText(dir.path / "file.wav");
    // Five seconds take 4 x 48000 x 5 = 960000 bytes after the header. The passes themselves last
    // a few sixtieths of a second, so they cannot reach this size without the fade.
    EXPECT_GT(wav.size(), 44u + 4u * 48000 * 5) << "the 5 s fade is missing";
    EXPECT_TRUE(out.out == wav) << "stdout differs from the file";
}

// A pass of a VGZ's loop costs what reading the loop costs, however much lies before it: a
// one-sample loop after a megabyte of data, played a hundred times and faded for 5 s (220,500
// passes), into each kind of output.
TEST(Render, AShortLoopAfterABigPrefixRendersInSeconds) {
    e2e::TempDir dir;
    test::VgmBuilder song;
    song.write(0x30, 0x10).write(0x10, 0xAC).write(0x20, 0x18).frame().frame().frame();
    // A VGM data block: 0x67 0x66, a type byte and a little-endian size, where 00 00 10 00 is
    // 0x100000, the 1 << 20 bytes that follow. The explicit lengths keep the zero bytes in the
    // strings.
    song.raw(std::string("\x67\x66\x00", 3) + std::string("\x00\x00\x10\x00", 4) +
             std::string(1 << 20, '\0'));
    song.loopAt = song.data.size();
    // 0x70 waits one sample, so 5 s at 44100 Hz make 220,500 passes. Unpacking the megabyte again
    // for each would come to some 230 GB.
    song.raw("\x70").write(0x30, 0x10);
    e2e::writeFile(dir / "loop.vgz", test::gzipped(song.bytes()));
    for (const char* out : {"out.wav", "out.vgm", "out.vgz", "out.dro"}) {
        // Started directly and not through run(), since the deadline is the point of the test: 30
        // s for each output instead of 120.
        e2e::ChildProcess child(e2e::Command{{renderer, "-q", "--loops", "100", "loop.vgz", out},
                                             e2e::environmentWithOutput("none")},
                                dir.path);
        const e2e::Outcome outcome = child.finish(30);
        ASSERT_FALSE(outcome.timedOut) << out << ": not done within 30 s";
        EXPECT_EQ(outcome.exitStatus, 0) << out << ": " << outcome.err;
        EXPECT_TRUE(fs::exists(dir / out)) << out;
    }
}

// One input, one line: a YM2413 song (a VGM before 1.51 has no VRC7 bit) whose data fail
// before any event shows only the failure; the notice comes once it plays.
TEST(Render, TheYm2413NoticeComesOnlyWhenTheSongGivesAnEvent) {
    e2e::TempDir dir;
    struct Case {
        const char* name;
        std::string data;
        int status;
        std::string err;
    };
    const std::string notice =
        "vrc7opl-render: song.vgm is a YM2413 song; playing its nine channels\n";
    // 0x51 writes a YM2413 register and takes three bytes, 0x40 to 0x42, so the bad command of the
    // second case lies at 0x43. There the notice comes first, then the failure.
    const std::vector<Case> cases = {
        {"bad at once", std::string(1, '\0'), 1,
         "vrc7opl-render: cannot read 'song.vgm': unknown command 0x00 at byte 0x40 (at byte "
         "0x40)\n"},
        {"bad after a write", std::string("\x51\x30\x10\x00", 4), 1,
         notice +
             "vrc7opl-render: cannot read 'song.vgm': unknown command 0x00 at byte 0x43 (at byte "
             "0x43)\n"},
        {"good", std::string("\x51\x30\x10\x62", 4), 0, notice},
    };
    for (const Case& c : cases) {
        test::VgmBuilder song;
        song.version = 0x110;
        song.clock = vrc7Clock;
        song.raw(c.data);
        // Before 1.50 the data follow a header of 0x40 bytes.
        std::string bytes = song.bytes();
        // Drops the 64 bytes from 0x40 to 0x7F, so the data move up from 0x80 to 0x40, the
        // position named in the expected messages.
        bytes.erase(0x40, 0x40);
        // The end-of-file offset counts from its own field at byte 4, hence the size less 4. It is
        // set after the erase, which has changed the size.
        putLe32(bytes, vgm::eofOffsetField, static_cast<std::uint32_t>(bytes.size() - 4));
        e2e::writeFile(dir / "song.vgm", bytes);
        const Result r = run(renderer + " -q song.vgm out.wav", dir.path);
        EXPECT_EQ(r.status, c.status) << c.name;
        // All of stderr is compared, so a missing, repeated or early notice fails.
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

TEST(Render, HelpAndVersionGoToStdoutWithStatusZero) {
    e2e::TempDir dir;
    for (const char* option : {" --help", " -h"}) {
        // No operands are given, so these options must be answered before the names are checked;
        // otherwise this would be a usage error with status 2.
        const Result help = run(renderer + option, dir.path);
        EXPECT_EQ(help.status, 0) << option;
        EXPECT_TRUE(help.out.starts_with("usage: vrc7opl-render ")) << option << ": " << help.out;
        EXPECT_EQ(help.err, "") << option;
    }
    const Result version = run(renderer + " --version", dir.path);
    EXPECT_EQ(version.status, 0);
    // The version comes from the build's own macro, and equality allows nothing but this one line
    // on stdout.
    EXPECT_EQ(version.out, std::string("vrc7opl-render ") + VRC7OPL_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}
}  // namespace

}  // namespace vrc7opl
