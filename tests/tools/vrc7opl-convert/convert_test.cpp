// vrc7opl-convert as a process: dump ↔ VGM round trips, the bundled demo.vgz, which plays as
// demo.txt does, the renderer's loops and fade on a looped VGM, and NSF files made into dumps
// (a frame per PLAY call) and VGMs (every write at its cycle's sample, the NSF's tag).
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/bytes.h"
#include "formats/vgm.h"
#include "hardware/apu_2a03.h"
#include "input/dump_reader.h"
#include "input/open_input.h"
#include "input/vgm_reader.h"
#include "support/nsf_songs.h"
#include "support/player_process_runner.h"
#include "support/timed_writes.h"
#include "support/vgm_builder.h"

namespace vrc7opl {

namespace fs = std::filesystem;

namespace {
// The build and source directories are string literals set at compile time and joined to the names
// here, so the tests find the programs and examples from any working directory.
const std::string converter = VRC7OPL_BUILD_DIR "/vrc7opl-convert";
const std::string renderer = VRC7OPL_BUILD_DIR "/vrc7opl-render";
const std::string player = VRC7OPL_BUILD_DIR "/vrc7opl";
const std::string demoDump = VRC7OPL_SOURCE_DIR "/examples/demo.txt";
const std::string demoVgz = VRC7OPL_SOURCE_DIR "/examples/demo.vgz";

// Makes one shell word of a path with spaces or other special characters. The text must hold no
// single quote, which would end the word early.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Standard output has no field here because run() sends it to /dev/null; a test that needs it
// builds its own command line.
struct Result {
    int status;
    std::string err;
};

// command is shell text, so its callers quote the paths in it. Each run writes over stderr.txt in
// dir, which is why the text is read back before returning. A run that hangs is ended by timeout
// after 120 s and comes back with a failing status.
Result run(const std::string& command, const fs::path& dir) {
    const fs::path err = dir / "stderr.txt";
    const std::string line =
        "timeout 120 " + command + " </dev/null >/dev/null 2>" + quoted(err.string());
    const int raw = std::system(line.c_str());
    // WEXITSTATUS means something only after a normal exit; -1 stands for the rest and equals no
    // expected status.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, e2e::readFile(err)};
}

Result convert(const fs::path& in, const fs::path& out, const fs::path& dir) {
    return run(converter + " " + quoted(in.string()) + " " + quoted(out.string()), dir);
}

// Reads a dump through the player's own reader up to its End, which is not stored. A TruncatedPair
// is dropped, since a dangling address has no counterpart once the dump has been through a VGM.
// std::get throws if the reader hands back something other than an event, and that fails the test.
std::vector<InputEvent> dumpEvents(const fs::path& path) {
    DumpReader reader;
    EXPECT_EQ(reader.open(path.string()), std::nullopt);
    std::vector<InputEvent> events;
    for (;;) {
        const InputEvent event = std::get<InputEvent>(reader.nextEvent());
        if (event.kind == InputEventKind::End) return events;
        if (event.kind != InputEventKind::TruncatedPair) events.push_back(event);
    }
}

// The offset counts from the start of the file. VGM header fields that hold offsets count from the
// field itself, so callers add or subtract the field's own position.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    return readLe32({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, at);
}

TEST(Convert, DumpToVgmAndBackKeepsTheEventsAndVgmToDumpToVgmKeepsTheBytes) {
    e2e::TempDir dir;
    // Line ends of every kind, lower case, records that are skipped and a dangling address.
    const std::string dump =
        "9010: 30\n9030: e5,frame,junk\r9010: 10\r\n  9030: 5B\r\nframe\r\nframe\r\n"
        "9010: 20\r\n9030: 18\r\n9030: 77\r\nframe\r\n9010: 21\r\n";
    e2e::writeFile(dir / "in.txt", dump);
    // The two extensions run the same checks with and without gzip around the VGM.
    for (const char* extension : {".vgm", ".vgz"}) {
        const fs::path vgm = dir / (std::string("song") + extension);
        const fs::path back = dir / (std::string("back") + extension + ".txt");
        const fs::path again = dir / (std::string("again") + extension);
        ASSERT_EQ(convert(dir / "in.txt", vgm, dir.path).status, 0);
        ASSERT_EQ(convert(vgm, back, dir.path).status, 0);
        EXPECT_EQ(dumpEvents(back), dumpEvents(dir / "in.txt")) << extension;
        // The dump comes back in one layout: a record a line, CRLF ends, upper-case digits. The 77
        // that has no address of its own and the dangling address 21 are gone.
        EXPECT_EQ(e2e::readFile(back),
                  "9010: 30\r\n9030: E5\r\nframe\r\n9010: 10\r\n9030: 5B\r\nframe\r\nframe\r\n"
                  "9010: 20\r\n9030: 18\r\nframe\r\n");
        ASSERT_EQ(convert(back, again, dir.path).status, 0);
        // This holds for .vgz only while the compressed bytes do not depend on the output's name,
        // which differs between the two files.
        EXPECT_EQ(e2e::readFile(again), e2e::readFile(vgm)) << extension;
    }
    const std::string vgm = e2e::readFile(dir / "song.vgm");
    ASSERT_GE(vgm.size(), 0x80u);
    EXPECT_EQ(vgm.substr(0, 4), "Vgm ");
    EXPECT_EQ(le32(vgm, 0x04), vgm.size() - 4) << "exact end-of-file offset";
    EXPECT_EQ(le32(vgm, 0x08), 0x151u);
    // The VRC7's clock in Hz, with the top bit set to tell it from a YM2413, which uses the same
    // header field.
    EXPECT_EQ(le32(vgm, 0x10), 3579545u | 0x80000000u);
    // The dump has four frame records, and a frame is 44100 / 60 = 735 samples.
    EXPECT_EQ(le32(vgm, 0x18), 4u * 735) << "total samples";
    // The data offset counts from its own field at 0x34, so data that starts at 0x80 is stored as
    // 0x4C.
    EXPECT_EQ(le32(vgm, 0x34), 0x80u - 0x34);
    EXPECT_EQ(vgm.substr(0x80),
              std::string("\x51\x30\xE5\x62\x51\x10\x5B\x62\x62\x51\x20\x18\x62\x66"));
}

TEST(Convert, AVgmOffTheFrameGridKeepsEveryWaitAndADumpGetsAFrameAtEvery60thOfASecond) {
    e2e::TempDir dir;
    // The raw bytes are the 1/50 s wait of 882 samples and the one-sample wait, neither of which
    // is a whole 60 Hz frame. The song lasts 882 + 1 + 400 + 400 + 1470 = 3153 samples.
    test::VgmBuilder song;
    song.write(0x10, 0x41).raw("\x63").write(0x10, 0x42).raw("\x70").write(0x10, 0x43);
    song.wait(400).write(0x10, 0x44).wait(400).write(0x10, 0x45).wait(1470);
    e2e::writeFile(dir / "odd.vgm", song.bytes());
    ASSERT_EQ(convert(dir / "odd.vgm", dir / "copy.vgm", dir.path).status, 0);
    const std::string copy = e2e::readFile(dir / "copy.vgm");
    // 882 as 0x63, 1 as 0x70, 400 as 0x61 0x0190 each, 1470 as 0x61 0x05BE.
    EXPECT_EQ(copy.substr(0x80), std::string("\x51\x10\x41\x63\x51\x10\x42\x70\x51\x10\x43"
                                             "\x61\x90\x01\x51\x10\x44\x61\x90\x01\x51\x10\x45"
                                             "\x61\xBE\x05\x66",
                                             27));
    EXPECT_EQ(le32(copy, 0x18), 882u + 1 + 400 + 400 + 1470) << "total samples";
    // The writes at samples 882, 883 and 1283 share the second frame, as a dump cannot place them
    // closer than that. The last 213 samples, 3153 - 2940, fall short of a frame and leave no
    // record.
    ASSERT_EQ(convert(dir / "odd.vgm", dir / "odd.txt", dir.path).status, 0);
    // Frames end at 735, 1470, 2205 and 2940 samples: after the 50 Hz wait, after the second
    // 400, and twice in the last wait.
    EXPECT_EQ(e2e::readFile(dir / "odd.txt"),
              "9010: 10\r\n9030: 41\r\nframe\r\n9010: 10\r\n9030: 42\r\n9010: 10\r\n9030: 43\r\n"
              "9010: 10\r\n9030: 44\r\nframe\r\n9010: 10\r\n9030: 45\r\nframe\r\nframe\r\n");
}

TEST(Convert, AYm2413SongKeepsOnlyWhatAVrc7HasWithALineThatSaysSo) {
    e2e::TempDir dir;
    test::VgmBuilder song;
    song.clock = vrc7Clock;  // no VRC7 bit
    // Of these seven writes two survive, 0x30 and 0x10. The VRC7 has 0x00-0x07 and six registers
    // each from 0x10, 0x20 and 0x30, so 0x0E, 0x0F, 0x16, 0x26 and 0x38 have no place in it.
    song.write(0x0E, 0x20).write(0x16, 0x20).write(0x30, 0x15).write(0x0F, 0x00);
    song.write(0x26, 0x05).write(0x10, 0x40).write(0x38, 0x11).frame();
    e2e::writeFile(dir / "ym2413.vgm", song.bytes());
    const Result converted = convert(dir / "ym2413.vgm", dir / "ym2413.txt", dir.path);
    ASSERT_EQ(converted.status, 0);
    EXPECT_EQ(converted.err, "vrc7opl-convert: " + (dir / "ym2413.vgm").string() +
                                 " is a YM2413 song; keeping its six melody channels as a VRC7\n");
    EXPECT_EQ(e2e::readFile(dir / "ym2413.txt"),
              "9010: 30\r\n9030: 15\r\n9010: 10\r\n9030: 40\r\nframe\r\n");
}

TEST(Convert, AVgmKeepsItsTagAndBadNamesOrFilesAreRefused) {
    e2e::TempDir dir;
    test::VgmBuilder song;
    // write() and frame() return the builder itself, so the assignment at the end of the chain
    // sets the tag of song and not of a copy.
    song.write(0x10, 0x20).frame().gd3 = Gd3Tag{};
    song.gd3->fields[Gd3Tag::TrackEnglish] = "Theme";
    e2e::writeFile(dir / "tagged.vgm", song.bytes());
    ASSERT_EQ(convert(dir / "tagged.vgm", dir / "copy.vgz", dir.path).status, 0);
    // The second conversion undoes the compression, so that the tag's bytes can be searched for as
    // they are.
    ASSERT_EQ(convert(dir / "copy.vgz", dir / "copy.vgm", dir.path).status, 0);
    EXPECT_NE(e2e::readFile(dir / "copy.vgm").find(makeGd3(*song.gd3)), std::string::npos);

    EXPECT_EQ(convert(dir / "tagged.vgm", dir / "out.wav", dir.path).status, 2);
    // The input's format is its content's: a VGM named .txt is still a VGM, a dump is refused
    // a dump for an output, and a missing input is a failure to read.
    e2e::writeFile(dir / "a.txt", "9010: 10\r\n9030: 20\r\nframe\r\n");
    EXPECT_EQ(convert(dir / "a.txt", dir / "b.txt", dir.path).status, 2);
    EXPECT_FALSE(fs::exists(dir / "b.txt"));
    fs::copy_file(dir / "tagged.vgm", dir / "tagged.txt");
    EXPECT_EQ(convert(dir / "tagged.txt", dir / "back.txt", dir.path).status, 0);
    EXPECT_EQ(convert(dir / "missing.vgm", dir / "b.vgm", dir.path).status, 1);
    test::VgmBuilder untagged;
    untagged.write(0x10, 0x20).frame();
    std::string cut = untagged.bytes();
    // Leaves the 0x80 bytes of header and two of the three bytes of the first write. The error
    // must name where that command starts, 0x80, not where the file ends.
    cut.resize(0x82);
    e2e::writeFile(dir / "cut.vgm", cut);
    const Result bad = convert(dir / "cut.vgm", dir / "cut.txt", dir.path);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("truncated command 0x51"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("(at byte 0x80)"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir / "cut.txt")) << "nothing is left behind";
}

// A file with no register writes (a program, an empty file) is most often the wrong file: it is
// named, as the player names it, and no silent output is left.
TEST(Convert, AnInputWithoutRegisterWritesIsRefusedAndLeavesNoFile) {
    e2e::TempDir dir;
    e2e::writeFile(dir / "empty.txt", "");
    e2e::writeFile(dir / "prose.txt", "ELF\x7f not a dump at all\n");
    for (const char* name : {"empty.txt", "prose.txt"}) {
        // The inputs share one output name, so a file left by the first would also fail the check
        // for the second.
        const Result r = convert(dir / name, dir / "out.vgm", dir.path);
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_NE(r.err.find(std::string(name) +
                             " holds no VRC7 register writes (is it a register dump?)"),
                  std::string::npos)
            << name << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.vgm")) << name;
    }
}

// "-" is standard input, told by its content, and standard output, a VGM of a dump and a dump
// of the rest: the same bytes as the files.
TEST(Convert, DashReadsStandardInputAndWritesStandardOutput) {
    e2e::TempDir dir;
    ASSERT_EQ(convert(demoDump, dir / "demo.vgm", dir.path).status, 0);
    // Both directions are run: a dump on standard input must give the VGM, and that VGM the dump.
    // The second is compared with demo.txt itself, so demo.txt has to stay in the exact layout the
    // converter writes.
    for (const auto& [in, expected] : std::vector<std::pair<std::string, fs::path>>{
             {demoDump, dir / "demo.vgm"}, {(dir / "demo.vgm").string(), demoDump}}) {
        // run() would tie standard input and output to /dev/null, so the command line is put
        // together here with its own redirections.
        const std::string line = "timeout 120 " + converter + " - - <" + quoted(in) + " >" +
                                 quoted((dir / "out").string()) + " 2>" +
                                 quoted((dir / "err").string());
        const int raw = std::system(line.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
            << in << ": " << e2e::readFile(dir / "err");
        EXPECT_EQ(e2e::readFile(dir / "out"), e2e::readFile(expected)) << in;
    }
    // Nothing of the staging is left in the temporary directory it was given.
    fs::create_directory(dir / "tmp");
    // Standard output is discarded by run(); what counts here is the directory given as TMPDIR,
    // empty before the run and empty again after it.
    const Result staged = run("env TMPDIR=" + quoted((dir / "tmp").string()) + " " + converter +
                                  " " + quoted(demoDump) + " -",
                              dir.path);
    EXPECT_EQ(staged.status, 0) << staged.err;
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST(Convert, AnUnknownOptionIsNamedWithTheUsageAfterIt) {
    e2e::TempDir dir;
    // The option stands before, after and between the names. Neither a.txt nor b.vgm exists, so a
    // status of 2 instead of 1 shows that the options are judged before a file is opened.
    for (const std::string args : {"-x a.txt b.vgm", "a.txt b.vgm -x", "a.txt --bogus b.vgm"}) {
        const Result r = run(converter + " " + args, dir.path);
        EXPECT_EQ(r.status, 2) << args;
        const std::string word = args.find("--bogus") != std::string::npos ? "--bogus" : "-x";
        EXPECT_EQ(r.err.rfind("vrc7opl-convert: unknown option '" + word + "'\nusage: ", 0), 0u)
            << args << ": " << r.err;
    }
}

// A gzip stream that does not open is the file's fault as a whole: no byte of it is named.
TEST(Convert, AGzipStreamThatDoesNotOpenNamesNoByte) {
    e2e::TempDir dir;
    // The length is given because the fourth byte is zero and would end a plain C string. A gzip
    // header takes ten bytes, so of these eleven a single one is left for the compressed stream.
    e2e::writeFile(dir / "bad.vgz", std::string("\x1f\x8b\x08\x00garbage", 11));
    const Result r = convert(dir / "bad.vgz", dir / "out.txt", dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vrc7opl-convert: cannot read '" + (dir / "bad.vgz").string() +
                         "': the gzip data is cut short: the file ends before its compressed "
                         "stream\n");
}

// The loop's offset and samples point at the same music in what is made: VGM to VGZ and back.
TEST(Convert, AVgmsLoopSurvivesVgmToVgzAndBack) {
    e2e::TempDir dir;
    test::VgmBuilder song;
    song.write(0x10, 0x20).write(0x30, 0x03).frame().wait(100);
    // An offset into the commands, here 3 + 3 + 1 + 3 = 10. The builder turns it into the file
    // position 0x80 + 10 = 0x8A and stores that less the position of the loop offset field.
    song.loopAt = song.data.size();
    song.write(0x20, 0x18).frame().write(0x20, 0x08).wait(300);
    // The builder does not add up waits, so the loop's length is set by hand: 735 + 300 = 1035
    // samples. The 835 samples before the loop do not count.
    song.fields[vgm::loopSamplesField] = 735 + 300;
    const std::string original = song.bytes();
    e2e::writeFile(dir / "song.vgm", original);
    ASSERT_EQ(convert(dir / "song.vgm", dir / "song.vgz", dir.path).status, 0);
    ASSERT_EQ(convert(dir / "song.vgz", dir / "back.vgm", dir.path).status, 0);
    const std::string back = e2e::readFile(dir / "back.vgm");
    for (const std::size_t field : {vgm::loopOffsetField, vgm::loopSamplesField})
        EXPECT_EQ(le32(back, field), le32(original, field)) << field;
    // Adding the field's own position gives the loop's place in the file. The three bytes there
    // must be the loop's first write, so a stored offset that is kept while the data moves is
    // caught as well.
    const std::size_t loopStart = vgm::loopOffsetField + le32(back, vgm::loopOffsetField);
    EXPECT_EQ(back.substr(loopStart, 3), std::string("\x51\x20\x18", 3));

    // A dump has no loop to keep, and a VGM made of it none to give.
    ASSERT_EQ(convert(dir / "song.vgm", dir / "song.txt", dir.path).status, 0);
    ASSERT_EQ(convert(dir / "song.txt", dir / "fromdump.vgm", dir.path).status, 0);
    EXPECT_EQ(le32(e2e::readFile(dir / "fromdump.vgm"), vgm::loopOffsetField), 0u);
}

TEST(Convert, AnOutputThatIsTheInputIsRefusedAndTheInputKept) {
    e2e::TempDir dir;
    test::VgmBuilder song;
    song.write(0x10, 0x20).frame();
    e2e::writeFile(dir / "song.vgm", song.bytes());
    // The path sub/../song.vgm resolves only if sub exists. Without the directory the second case
    // would name no file at all, instead of the input by another spelling.
    fs::create_directory(dir / "sub");
    // The same file by another name, and a name that does not exist yet for both.
    for (const fs::path& out : {dir / "song.vgm", dir / "sub/../song.vgm"}) {
        const Result same = convert(dir / "song.vgm", out, dir.path);
        EXPECT_EQ(same.status, 2) << out;
        EXPECT_NE(same.err.find("will not write over the input"), std::string::npos) << same.err;
        // The input is read again after the refusal, since a run that opened its output first
        // would have emptied it even while returning 2.
        EXPECT_EQ(e2e::readFile(dir / "song.vgm"), song.bytes()) << out;
    }
    // A missing input alone gives 1, so the 2 here shows that the names are compared before the
    // input is opened.
    EXPECT_EQ(convert(dir / "new.vgm", dir / "new.vgm", dir.path).status, 2);
    EXPECT_FALSE(fs::exists(dir / "new.vgm"));
}

// A VGZ is the VGM written whole, then compressed: a stop signal while it is compressed ends
// the run at once with 128 + the signal, and neither file is left.
TEST(Convert, ASignalWhileTheVgzIsCompressedEndsTheRunAndLeavesNoFile) {
    e2e::TempDir dir;
    e2e::writeFile(dir / "song.vgm", test::randomWritesSong(3000000).bytes());
    // Signalled once the plain VGM and the compressed file, under their temporary names, hold
    // bytes.
    const e2e::Outcome outcome = e2e::signalWhenFilesHaveBytes(
        e2e::Command{{converter, "song.vgm", "out.vgz"}, e2e::environmentWithOutput("none")},
        dir.path, "out.vgz.", 2, SIGTERM);
    ASSERT_FALSE(outcome.timedOut) << "not stopped within 1 s";
    EXPECT_EQ(outcome.exitStatus, 128 + SIGTERM) << outcome.err;
    EXPECT_EQ(e2e::namesIn(dir.path), std::vector<std::string>{"song.vgm"});
}

TEST(Convert, DemoVgzIsWhatTheConverterMakesOfDemoTxt) {
    e2e::TempDir dir;
    ASSERT_EQ(convert(demoDump, dir / "demo.vgz", dir.path).status, 0);
    // The compressed bytes are compared, not the music, so a change in how the converter
    // compresses also calls for a new demo.vgz. EXPECT_TRUE keeps two binary files out of the
    // failure message.
    EXPECT_TRUE(e2e::readFile(dir / "demo.vgz") == e2e::readFile(demoVgz))
        << "examples/demo.vgz is stale: run build/vrc7opl-convert examples/demo.txt "
           "examples/demo.vgz";
}

TEST(Convert, DemoVgzRendersAndPlaysAsDemoTxt) {
    e2e::TempDir dir;
    // In the dump's instrument set: a VGM's own default is the chip set.
    for (const std::string& input : {demoDump, demoVgz}) {
        const std::string name = fs::path(input).extension().string();
        const Result r = run(renderer + " -q --instruments original --port-log " +
                                 quoted((dir / (name + ".log")).string()) + " " + quoted(input) +
                                 " " + quoted((dir / (name + ".wav")).string()),
                             dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_TRUE(e2e::readFile(dir / ".txt.wav") == e2e::readFile(dir / ".vgz.wav"));
    EXPECT_TRUE(e2e::readFile(dir / ".txt.log") == e2e::readFile(dir / ".vgz.log"));

    // The player in real time, both at once.
    std::vector<std::unique_ptr<e2e::ChildProcess>> players;
    for (const std::string& input : {demoDump, demoVgz}) {
        e2e::Command command = e2e::playerCommand(
            {input}, "log:" + (dir / (fs::path(input).extension().string() + ".player")).string());
        command.env.push_back("VRC7OPL_INSTRUMENTS=original");
        players.push_back(std::make_unique<e2e::ChildProcess>(command, dir.path));
    }
    for (auto& process : players) {
        const e2e::Outcome outcome = process->finish(120);
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    }
    const auto fromDump = e2e::loggedWrites(dir / ".txt.player");
    EXPECT_GT(fromDump.size(), 4000u);
    EXPECT_TRUE(e2e::loggedWrites(dir / ".vgz.player") == fromDump);
    EXPECT_TRUE(e2e::loggedWrites(dir / ".txt.log") == fromDump);
}

// Fills samples with the channels interleaved and returns the number of frames, a frame being one
// sample of each channel. A file that cannot be opened gives -1, which no expected length equals,
// and leaves samples as it was.
sf_count_t readWav(const fs::path& path, std::vector<short>& samples) {
    // libsndfile wants the info cleared before a file is opened for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return -1;
    samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    // sf_readf_short counts in frames, not in single samples, so the buffer needs frames times
    // channels values.
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return info.frames;
}

TEST(RenderVgm, ALoopedVgmPlaysItsLoopNTimesThenFadesOverFiveSeconds) {
    e2e::TempDir dir;
    test::VgmBuilder song;
    // Registers 0x00-0x07 hold the custom instrument. The write of 0x03 to 0x30 selects it, as its
    // high four bits are 0, and sets the volume with the low four.
    const int custom[8] = {0x01, 0x21, 0x10, 0x03, 0xF0, 0xF0, 0x00, 0x0F};
    for (int i = 0; i < 8; ++i) song.write(i, custom[i]);
    song.write(0x30, 0x03).write(0x10, 0x5B).frame();  // the intro: one frame
    song.loopAt = song.data.size();
    song.write(0x20, 0x18);
    for (int f = 0; f < 60; ++f) song.frame();  // the loop: a second of one held note
    song.gd3 = Gd3Tag{};
    song.gd3->fields[Gd3Tag::GameEnglish] = "Loops";
    e2e::writeFile(dir / "loop.vgm", song.bytes());
    const int rate = 8000;
    const Result r = run(renderer + " --loops 3 -r 8000 " + quoted((dir / "loop.vgm").string()) +
                             " " + quoted((dir / "loop.wav").string()),
                         dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // One frame of intro, three passes of 60 and a fade of 5 s x 60 = 300 make 481 frames.
    const int frames = 1 + 3 * 60 + 300;
    EXPECT_NE(r.err.find(std::to_string(frames) + " frames"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("from \"Loops\""), std::string::npos) << r.err;
    std::vector<short> samples;
    // 481 x 8000 / 60 is 64133 in whole numbers, and the quarter second after the last frame adds
    // 2000, so 66133 sample frames are expected.
    ASSERT_EQ(readWav(dir / "loop.wav", samples), frames * rate / 60 + rate / 4);
    // The largest absolute value between two times in seconds, over both channels. The factor 2
    // turns a sample frame into an index into the interleaved stereo data, and the check against
    // the size stops a window that runs past the end.
    const auto peak = [&](double from, double to) {
        int most = 0;
        for (auto i = static_cast<std::size_t>(from * rate) * 2;
             i < static_cast<std::size_t>(to * rate) * 2 && i < samples.size(); ++i)
            most = std::max(most, std::abs(static_cast<int>(samples[i])));
        return most;
    };
    const double fadeStart = (1 + 3 * 60) / 60.0;
    const int full = peak(fadeStart - 1.0, fadeStart);
    // On silence the check halfway down would pass with 0 against 0, so the note must first be
    // shown to sound.
    EXPECT_GT(full, 1000);
    // 2.5 s into the fade the level must be half of full, give or take an eighth of it: for a peak
    // of 8000, from 3000 to 5000.
    EXPECT_NEAR(peak(fadeStart + 2.4, fadeStart + 2.6), full / 2, full / 8) << "halfway down";
    // The window opens 0.05 s before the fade ends, when an even fade is down to 0.05 / 5 = 1 % of
    // the level. The limit of 2 % leaves room for that.
    EXPECT_LT(peak(fadeStart + 4.95, fadeStart + 5.25), full / 50) << "silent at the end";
}

// env -C runs the converter inside dir, so the options can use bare file names and the messages
// repeat them as given. That lets the tests compare whole messages without a temporary path in
// them.
Result convertNsf(const std::string& options, const fs::path& dir) {
    return run("env -C " + quoted(dir.string()) + " " + converter + " " + options, dir);
}

TEST(ConvertNsf, ADumpHasAFramePerPlayCallWithThatCallsWritesBeforeIt) {
    e2e::TempDir dir;
    e2e::writeFile(dir / "song.nsf", test::nsfSongFile({}));
    ASSERT_EQ(convertNsf("--seconds 10 song.nsf song.txt", dir.path).status, 0);
    const std::vector<InputEvent> events = dumpEvents(dir / "song.txt");
    // INIT's 11 writes, then at each of the 600 play ticks in 10 s at 60.0988 Hz a frame and
    // the PLAY's write after it; nothing at every 1/60 s.
    ASSERT_EQ(events.size(), 11u + 2 * 600);
    EXPECT_EQ(events[0], InputEvent::write(0x10, 0x00));
    EXPECT_EQ(events[10], InputEvent::write(0x20, 0x1D));
    // Starts after INIT's writes and goes in pairs. The size asserted above, 1211, keeps i + 1
    // within the vector, and the assertions inside stop at the first wrong pair.
    for (std::size_t i = 11; i < events.size(); i += 2) {
        ASSERT_EQ(events[i], InputEvent::frame()) << i;
        ASSERT_EQ(events[i + 1], InputEvent::write(0x11, 0x40)) << i;
    }
}

TEST(ConvertNsf, AVgmHasEveryWriteAtItsCyclesSampleAndTheNsfsTag) {
    e2e::TempDir dir;
    e2e::writeFile(dir / "song.nsf", test::nsfSongFile({}));
    ASSERT_EQ(convertNsf("--seconds 10 song.nsf song.vgm", dir.path).status, 0);
    const std::string vgm = e2e::readFile(dir / "song.vgm");
    EXPECT_EQ(le32(vgm, 0x18), 441000u) << "10 s of samples";
    EXPECT_EQ(le32(vgm, 0x24), 60u) << "rate";
    // PLAY k is called at cycle k x 16639 x 315 / 176 of 236.25 MHz / 132 and writes its data 17
    // cycles later (the JSR's 6, then 11 of its own): the sample nearest that time.
    VgmReader reader;
    ASSERT_EQ(reader.open((dir / "song.vgm").string()), std::nullopt);
    Ticks at = 0;
    std::uint64_t play = 0;
    for (;;) {
        const InputEvent event = std::get<InputEvent>(reader.nextEvent());
        if (event.kind == InputEventKind::End) break;
        at += event.length;
        if (event.kind != InputEventKind::Write || event.chip != SoundChip::Vrc7 ||
            event.registerNumber != 0x11)
            continue;
        ++play;
        const std::uint64_t cycle = play * 16639 * 315 / 176 + 17;
        const Ticks exact = (cycle * 1232 + 2) / 5;
        ASSERT_EQ(at, nearestUnitsAt(exact, vgmSampleRate) * (ticksPerSecond / vgmSampleRate))
            << "PLAY " << play;
    }
    EXPECT_EQ(play, 600u);
    ASSERT_TRUE(reader.info().gd3);
    EXPECT_EQ(reader.info().gd3->game(), "Game");
    EXPECT_EQ(reader.info().gd3->author(), "Composer");
    EXPECT_EQ(reader.info().gd3->fields[Gd3Tag::Date], "1991 Maker");

    test::NsfSong pal;
    pal.pal = true;
    e2e::writeFile(dir / "pal.nsf", test::nsfSongFile(pal));
    ASSERT_EQ(convertNsf("--seconds 1 pal.nsf pal.vgm", dir.path).status, 0);
    EXPECT_EQ(le32(e2e::readFile(dir / "pal.vgm"), 0x24), 50u) << "rate";
}

TEST(ConvertNsf, TrackChoosesTheSongAndAllConvertsEachToItsOwnName) {
    e2e::TempDir dir;
    test::NsfSong three;
    three.songs = 3;
    three.consoleChannels = true;
    e2e::writeFile(dir / "three.nsf", test::nsfSongFile(three));
    Result r = convertNsf("--track 2 --seconds 0.1 three.nsf two.txt", dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "vrc7opl-convert: \"Game\" by Composer (1991 Maker), song 2 of 3\n"
              "vrc7opl-convert: three.nsf: playing the NES's five channels and the VRC7's six\n");
    // INIT wrote the song's number less 1 first.
    EXPECT_EQ(dumpEvents(dir / "two.txt").front(), InputEvent::write(0x10, 0x01));

    r = convertNsf("--seconds 0.1 three.nsf --track all all.txt", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    for (std::uint8_t song = 1; song <= 3; ++song) {
        const fs::path path = dir / ("all-0" + std::to_string(song) + ".txt");
        ASSERT_TRUE(fs::exists(path)) << path;
        EXPECT_EQ(dumpEvents(path).front(), InputEvent::write(0x10, song - 1)) << path;
    }
    EXPECT_EQ(e2e::readFile(dir / "all-02.txt"), e2e::readFile(dir / "two.txt"));
    EXPECT_FALSE(fs::exists(dir / "all.txt"));
}

TEST(ConvertNsf, ABadFileOrABadSettingIsRefused) {
    e2e::TempDir dir;
    test::NsfSong vrc6;
    vrc6.chips = nsf::vrc6Chip;
    e2e::writeFile(dir / "vrc6.nsf", test::nsfSongFile(vrc6));
    test::NsfBuilder jams;
    jams.set8(nsf::chipsField, nsf::vrc7Chip).code(0x8000, {test::jamOpcode});
    e2e::writeFile(dir / "jams.nsf", test::asText(jams.bytes()));
    test::NsfBuilder playJams;
    playJams.set8(nsf::chipsField, nsf::vrc7Chip).code(0x8000, test::songInit(true, false));
    playJams.code(0x8100, {test::jamOpcode});
    e2e::writeFile(dir / "play-jams.nsf", test::asText(playJams.bytes()));
    e2e::writeFile(dir / "dump.txt", "frame\r\n");
    struct Case {
        std::string options;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"jams.nsf out.vgm", 1,
         "vrc7opl-convert: cannot read 'jams.nsf': the 6502 jammed on the opcode $02 at $8000 in "
         "INIT of song 1\n"},
        {"play-jams.nsf out.vgm", 1,
         "vrc7opl-convert: song 1 of 1\n"
         "vrc7opl-convert: play-jams.nsf: playing the NES's five channels and the VRC7's six\n"
         "vrc7opl-convert: cannot read 'play-jams.nsf': the 6502 jammed on the opcode $02 at "
         "$8100 in PLAY of song 1\n"},
        {"--track 0 vrc6.nsf out.vgm", 2,
         "vrc7opl-convert: invalid track '0' (a song number from 1 to 256, or all)\n"
         "Try 'vrc7opl-convert --help'.\n"},
        {"--seconds x vrc6.nsf out.vgm", 2,
         "vrc7opl-convert: invalid length 'x' (a number of seconds above 0, up to 86400)\n"
         "Try 'vrc7opl-convert --help'.\n"},
        {"vrc6.nsf out.vgm --track", 2,
         "vrc7opl-convert: option '--track' needs an argument\nTry 'vrc7opl-convert --help'.\n"},
        {"--track all dump.txt out.vgm", 2,
         "vrc7opl-convert: --track all converts an NSF's songs: 'dump.txt' is not an NSF\n"},
    };
    for (const Case& c : cases) {
        const Result r = convertNsf(c.options, dir.path);
        EXPECT_EQ(r.status, c.status) << c.options;
        EXPECT_EQ(r.err, c.err) << c.options;
        EXPECT_FALSE(fs::exists(dir / "out.vgm")) << c.options;
        EXPECT_FALSE(fs::exists(dir / "out-01.vgm")) << c.options;
    }
}

// The song's time is 10 hours on the 6502, seconds of converting: a stop signal ends the run
// within a moment, whatever the output, and leaves no file, not even the temporary one.
TEST(ConvertNsf, AStopSignalEndsALongSongAtOnceAndLeavesNoFile) {
    e2e::TempDir dir;
    e2e::writeFile(dir / "song.nsfe", test::nsfeSongFile({{10 * 3600 * 1000}, {0}, {}}));
    for (const char* out : {"out.txt", "out.vgm", "out.vgz"}) {
        e2e::ChildProcess child(e2e::Command{{converter, "song.nsfe", out}, {}}, dir.path);
        ::usleep(300000);
        child.signal(SIGTERM);
        const e2e::Outcome outcome = child.finish(0.5);
        EXPECT_FALSE(outcome.timedOut) << out << ": not stopped within 0.5 s";
        EXPECT_EQ(outcome.exitStatus, 128 + SIGTERM) << out << ": " << outcome.err;
        EXPECT_EQ(e2e::namesIn(dir.path), std::vector<std::string>{"song.nsfe"}) << out;
    }
}

// A VGM counts its samples in 32 bits: an NSFe whose time and fade (2^31 - 1 ms each, 99 days)
// pass 2^32 - 1 samples is refused before anything is written, by the converter and the
// renderer alike; a dump, whose length shows only as it is read, once its frames pass the
// count.
TEST(Convert, AVgmLongerThanItsHeaderCountsIsRefused) {
    e2e::TempDir dir;
    // An NSF's length is capped at a day, which a VGM holds; a dump's shows only as it is read.
    // One frame more than 2^32 - 1 samples hold, at 735 each.
    std::string frames = "9010: 30\n9030: E5\n";
    for (std::uint64_t frame = 0; frame <= vgmMaxSamples / vgmSamplesPerFrame; ++frame)
        frames += "frame\n";
    e2e::writeFile(dir / "long.txt", frames);
    struct Case {
        const char* program;
        const char* in;
        const char* out;
        double seconds;  // the time it is refused within
    };
    for (const Case& c : {Case{"vrc7opl-convert", "long.txt", "long.vgm", 30},
                          Case{"vrc7opl-convert", "long.txt", "long.vgz", 30}}) {
        e2e::ChildProcess child(
            e2e::Command{{std::string(VRC7OPL_BUILD_DIR "/") + c.program, c.in, c.out}, {}},
            dir.path);
        const e2e::Outcome outcome = child.finish(c.seconds);
        EXPECT_FALSE(outcome.timedOut)
            << c.program << " " << c.out << ": not refused within " << c.seconds << " s";
        EXPECT_EQ(outcome.exitStatus, 1) << c.program << " " << c.out;
        const std::string line = std::string(c.program) + ": cannot write '" + c.out +
                                 "': " + std::string(vgmTooLongReason) + "\n";
        EXPECT_TRUE(outcome.err.ends_with(line)) << outcome.err;
        EXPECT_EQ(e2e::namesIn(dir.path), (std::vector<std::string>{"long.txt"}))
            << c.in << " to " << c.out;
    }
}

}  // namespace

}  // namespace vrc7opl

namespace vrc7opl {
namespace {

// The port writes of a log, without their times.
std::vector<std::string> untimedWrites(const fs::path& log) {
    // Reads three fields at a time, whatever the white space between them, and keeps the last two
    // as "port value". Reading stops at the first record that is not complete.
    std::istringstream lines(e2e::readFile(log));
    std::vector<std::string> writes;
    std::string time, port, value;
    while (lines >> time >> port >> value) writes.push_back(port + " " + value);
    return writes;
}

TEST(ExampleNsf, ItsConvertedDumpPlaysTheSameWritesAndItsRenderLastsItsSeconds) {
    e2e::TempDir dir;
    const std::string nsf = quoted(VRC7OPL_SOURCE_DIR "/examples/vrc7-tune.nsf");
    const auto at = [&](const char* name) { return quoted((dir / name).string()); };
    ASSERT_EQ(run(converter + " --seconds 20 " + nsf + " " + at("tune.txt"), dir.path).status, 0);
    // A frame record per PLAY call: 20 s at 60.0988 Hz.
    const std::string dump = e2e::readFile(dir / "tune.txt");
    std::size_t frames = 0;
    for (std::size_t at = dump.find("frame"); at != std::string::npos;
         at = dump.find("frame", at + 1))
        ++frames;
    EXPECT_EQ(frames, 1201u);
    // In the dump's set: the chip set's timed writes fall at other times between frames of
    // 60.0988 Hz than of 60 Hz.
    ASSERT_EQ(run(renderer + " -q --seconds 20 --instruments original --port-log " + at("nsf.log") +
                      " " + nsf + " " + at("nsf.wav"),
                  dir.path)
                  .status,
              0);
    ASSERT_EQ(run(renderer + " -q --port-log " + at("txt.log") + " " + at("tune.txt") + " " +
                      at("txt.wav"),
                  dir.path)
                  .status,
              0);
    const auto fromNsf = untimedWrites(dir / "nsf.log");
    EXPECT_GT(fromNsf.size(), 2000u);
    EXPECT_TRUE(fromNsf == untimedWrites(dir / "txt.log")) << "the same port writes, in order";
    std::vector<short> samples;
    // 20 s of music at 48 kHz, then the final sweep's 0.25 s.
    EXPECT_EQ(readWav(dir / "nsf.wav", samples), 20 * 48000 + 12000);
}

TEST(ConvertApu, AVgmsNesApuGoesThroughTheConverterAndTheRendererAndADumpLeavesItOut) {
    e2e::TempDir dir;
    test::VgmBuilder song;
    song.nesApuClock = nesApuNtscClock;
    song.ramBlock(0xC000, std::string("\x10\x20\x30", 3));
    song.apuWrite(0x10, 0x0F).apuWrite(0x15, 0x1F).apuWrite(0x08, 0x81).write(0x30, 0x03);
    song.frame().apuWrite(0x0B, 0x08).write(0x20, 0x18).frame();
    e2e::writeFile(dir / "once.vgm", song.bytes());
    // The loop after the first frame, which the DMC's first byte cuts in two as it is read.
    song.loopAt = 12 + 4 * 3 + 1;
    song.fields[vgm::loopSamplesField] = 735;
    const std::string in = song.bytes();
    e2e::writeFile(dir / "in.vgm", in);

    // The converter: the same commands, the DMC's byte starts left to the player's own APU.
    ASSERT_EQ(convert(dir / "in.vgm", dir / "out.vgm", dir.path).status, 0);
    const std::string out = e2e::readFile(dir / "out.vgm");
    ASSERT_GT(out.size(), 0x100u);
    EXPECT_EQ(le32(out, 0x08), 0x161u);
    EXPECT_EQ(le32(out, 0x10), vrc7Clock | vgm::vrc7ClockBit);
    EXPECT_EQ(le32(out, 0x84), 1789772u);
    EXPECT_EQ(out.substr(0x100), in.substr(0x100));
    EXPECT_EQ(le32(out, vgm::loopOffsetField), le32(in, vgm::loopOffsetField));
    EXPECT_EQ(le32(out, vgm::loopSamplesField), 735u);

    // The renderer's capture: the NES APU's commands beside the OPL's, in the same order.
    ASSERT_EQ(run(renderer + " -q " + quoted((dir / "once.vgm").string()) + " " +
                      quoted((dir / "cap.vgm").string()),
                  dir.path)
                  .status,
              0);
    const std::string capture = e2e::readFile(dir / "cap.vgm");
    EXPECT_EQ(le32(capture, 0x08), 0x161u);
    EXPECT_EQ(le32(capture, 0x50), 3579545u);
    EXPECT_EQ(le32(capture, 0x84), 1789772u);
    std::string apu;  // the capture's 0xB4 and 0x67 commands, walked by their lengths
    for (std::size_t i = 0x34 + le32(capture, 0x34); i < capture.size() && capture[i] != 0x66;) {
        const auto command = static_cast<std::uint8_t>(capture[i]);
        std::size_t length = vgmCommandLength(command, 0x161).value_or(1);
        if (command == vgm::dataBlock) length += le32(capture, i + 3);
        if (command == vgm::nesApuWrite || command == vgm::dataBlock)
            apu += capture.substr(i, length);
        i += length;
    }
    const std::string block("\x67\x66\xC2\x05\x00\x00\x00\x00\xC0\x10\x20\x30", 12);
    // The end turns the 2A03's channels off.
    EXPECT_EQ(apu, block + "\xB4\x10\x0F\xB4\x15\x1F\xB4\x08\x81\xB4\x0B\x08\xB4\x15" +
                       std::string(1, '\0'));

    // A dump: the VRC7 alone, and a line that says so.
    const Result dump = convert(dir / "in.vgm", dir / "out.txt", dir.path);
    ASSERT_EQ(dump.status, 0);
    EXPECT_NE(dump.err.find("the NES's own channels are left out of a register dump"),
              std::string::npos)
        << dump.err;
    EXPECT_EQ(e2e::readFile(dir / "out.txt"),
              "9010: 30\r\n9030: 03\r\nframe\r\n9010: 20\r\n9030: 18\r\nframe\r\n");
}

// The 2A03's events of an input, each at its time: the CPU's writes, the DMC's byte starts and
// the sample memory told.
struct ApuEvents {
    std::vector<std::pair<Ticks, InputEvent>> setUp;  // the reader's own, before the song's
    std::vector<std::pair<Ticks, InputEvent>> cpu;
    std::vector<std::pair<Ticks, InputEvent>> starts;
    std::vector<std::uint8_t> memory;  // 0x24's bytes, in order
};

ApuEvents apuEventsOf(const std::string& path, double seconds) {
    InputOptions options;
    options.seconds = seconds;
    auto opened = openInput(path, systemFileCalls(), options);
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<Input>>(opened)) << path;
    ApuEvents events;
    if (!std::holds_alternative<std::unique_ptr<Input>>(opened)) return events;
    for (const auto& [at, event] : test::timedWrites(*std::get<std::unique_ptr<Input>>(opened))) {
        if (event.chip != SoundChip::Apu2a03) continue;
        if (event.registerNumber <= apu::lastCpuRegister)
            (event.setUp ? events.setUp : events.cpu).emplace_back(at, event);
        if (event.registerNumber == apu::dmcStartByte) events.starts.emplace_back(at, event);
        if (event.registerNumber == apu::sampleByte) events.memory.push_back(event.value);
    }
    return events;
}

Ticks apart(Ticks a, Ticks b) { return a > b ? a - b : b - a; }

TEST(ConvertApu, TheExampleNsfsVgmsGiveTheSame2a03EventsAsTheNsfs) {
    e2e::TempDir dir;
    // The tunes' DMC runs at 54 cycles a bit: a byte is 432 cycles, 10.6 samples.
    const Ticks byteTime = 432 * 1232 / 5 + ticksPerVgmSample;
    for (const char* name : {"vrc7-apu-tune.nsf", "apu-tune.nsf"}) {
        const std::string nsf = std::string(VRC7OPL_SOURCE_DIR "/examples/") + name;
        const fs::path vgm = dir / (std::string(name) + ".vgm");
        ASSERT_EQ(
            run(converter + " --seconds 20 " + quoted(nsf) + " " + quoted(vgm.string()), dir.path)
                .status,
            0)
            << name;
        const ApuEvents before = apuEventsOf(nsf, 20);
        const ApuEvents after = apuEventsOf(vgm.string(), 20);
        // The NSF player's set-up of the 2A03 goes just before the song's first write to it;
        // the song's writes are the same, each within a sample.
        ASSERT_GT(before.cpu.size(), 100u) << name;
        const std::size_t setUp = before.setUp.size();
        ASSERT_EQ(after.cpu.size(), setUp + before.cpu.size()) << name;
        const auto same = [](const InputEvent& a, const InputEvent& b) {
            return a.registerNumber == b.registerNumber && a.value == b.value;
        };
        for (std::size_t i = 0; i < setUp; ++i) {
            EXPECT_TRUE(same(after.cpu[i].second, before.setUp[i].second)) << name << " " << i;
            EXPECT_EQ(after.cpu[i].first, after.cpu[setUp].first) << name << " " << i;
        }
        for (std::size_t i = 0; i < before.cpu.size(); ++i) {
            ASSERT_TRUE(same(after.cpu[setUp + i].second, before.cpu[i].second))
                << name << " write " << i;
            ASSERT_LE(apart(after.cpu[setUp + i].first, before.cpu[i].first), ticksPerVgmSample)
                << name << " write " << i;
        }
        // The bytes begun at the same moments, each within a byte of the console's (a write half
        // a sample off may fall on the other side of the output unit's cycle), most within a
        // sample; the same bytes where the NSF tells its sample memory for the VGM's RAM.
        ASSERT_GT(before.starts.size(), 100u) << name;
        ASSERT_EQ(after.starts.size(), before.starts.size()) << name;
        const bool memoryTold = !before.memory.empty();
        std::size_t late = 0;
        for (std::size_t i = 0; i < before.starts.size(); ++i) {
            if (memoryTold) {
                ASSERT_EQ(after.starts[i].second.value, before.starts[i].second.value)
                    << name << " byte " << i;
            }
            const Ticks off = apart(after.starts[i].first, before.starts[i].first);
            ASSERT_LE(off, byteTime) << name << " byte " << i;
            if (off > ticksPerVgmSample) ++late;
        }
        EXPECT_LT(late, before.starts.size() / 10) << name;
        EXPECT_EQ(after.memory, before.memory) << name;

        // A dump: the VRC7 alone, and a line that says the 2A03 is left out.
        const Result dump = run(converter + " --seconds 20 " + quoted(nsf) + " " +
                                    quoted((dir / (std::string(name) + ".txt")).string()),
                                dir.path);
        EXPECT_NE(dump.err.find(std::string(name) +
                                ": the NES's own channels are left out of a register dump"),
                  std::string::npos)
            << dump.err;
    }
    // A VRC7 song whose program only sets the 2A03 up says nothing of it.
    const std::string vrc7 = VRC7OPL_SOURCE_DIR "/examples/vrc7-tune.nsf";
    const Result dump =
        run(converter + " " + quoted(vrc7) + " " + quoted((dir / "vrc7.txt").string()), dir.path);
    EXPECT_EQ(dump.err.find("left out"), std::string::npos) << dump.err;
}

}  // namespace
}  // namespace vrc7opl
