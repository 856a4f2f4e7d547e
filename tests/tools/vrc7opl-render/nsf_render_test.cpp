// The built renderer on NSF files: the song by --track and every song by --track all, the
// length by the NSFe's time and fade, --seconds or 5 s keyed off, the fade at the end, the
// notices, and a file without VRC7 music or a bad one refused with one line.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "support/nsf_songs.h"
#include "support/player_process_runner.h"

namespace vrc7opl {

namespace fs = std::filesystem;

namespace {
using test::NsfeSong;
using test::NsfSong;

const std::string renderer = VRC7OPL_BUILD_DIR "/vrc7opl-render";
// Has to equal the -r 8000 in the commands below, since peak() and the expected lengths turn
// seconds into sample indexes with it.
constexpr int rate = 8000;

struct Result {
    int status;
    std::string err;
};

// The child runs in dir, so the commands use bare file names, and the messages compared below
// contain those names without a temporary path.
Result render(const fs::path& dir, const std::string& arguments) {
    e2e::ChildProcess child(e2e::Command{{"/bin/bash", "-c", renderer + " " + arguments},
                                         e2e::environmentWithOutput("none")},
                            dir);
    const e2e::Outcome outcome = child.finish(120);
    // A run past 120 s gives -1, which no test expects.
    return {outcome.timedOut ? -1 : outcome.exitStatus, outcome.err};
}

// The left channel of a WAV; empty when it cannot be read.
std::vector<short> wavLeft(const fs::path& path) {
    // libsndfile wants the info cleared before it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<short> frames(static_cast<std::size_t>(info.frames * info.channels));
    // This call counts frames, not single samples. The buffer therefore holds frames times
    // channels values.
    sf_readf_short(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<short> left;
    // Samples are interleaved, so a step of one frame from index 0 stays on the left channel: 0,
    // 2, 4 for a stereo file.
    for (std::size_t i = 0; i < frames.size(); i += static_cast<std::size_t>(info.channels))
        left.push_back(frames[i]);
    return left;
}

// The loudest sample between two times, in seconds.
int peak(const std::vector<short>& samples, double from, double to) {
    int loudest = 0;
    // The end is cut to the samples there are. A window wholly past the end gives 0, which would
    // satisfy an upper bound, so the length has to be checked elsewhere. From 2.0 to 3.0 s the
    // loop covers samples 16,000 to 23,999.
    const auto end = std::min(samples.size(), static_cast<std::size_t>(to * rate));
    for (auto i = static_cast<std::size_t>(from * rate); i < end; ++i)
        loudest = std::max(loudest, std::abs(static_cast<int>(samples[i])));
    return loudest;
}

TEST(RenderNsf, TheLengthIsTheNsfesTimeAndFadeOrSecondsOrFiveSecondsKeyedOff) {
    e2e::TempDir dir;
    // A song that never keys a note on, for the case without --seconds, where the length falls
    // back to 5 s.
    NsfSong off;
    off.keyOn = false;
    struct Case {
        const char* name;
        std::string file;
        std::string options;
        double seconds;  // of music, before the stop's 0.25 s decay
    };
    // The first case gives 1000 ms plus a 500 ms fade, and the 1.5 s expected shows that the
    // file's own time wins over --seconds 9. A time of -1 stands for none given, so there the
    // option decides.
    const Case cases[] = {
        {"NSFe time and fade", test::nsfeSongFile({{1000}, {500}, {}}), "--seconds 9", 1.5},
        {"NSFe without a time: the seconds", test::nsfeSongFile({{-1}, {}, {}}), "--seconds 2",
         2.0},
        {"NSF: the seconds", test::nsfSongFile({}), "--seconds 2.5", 2.5},
        {"NSF keyed off", test::nsfSongFile(off), "", 5.0},
    };
    for (const Case& c : cases) {
        // The NSFe cases are also written as song.nsf, so the format has to be recognised from the
        // contents, not from the extension.
        e2e::writeFile(dir / "song.nsf", c.file);
        const Result r = render(dir.path, "-q -r 8000 " + c.options + " song.nsf out.wav");
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        // Rounded, not truncated, so a product just below a whole number does not lose a frame.
        // The first case expects (1.5 + 0.25) * 8000 = 14,000 frames.
        EXPECT_EQ(wavLeft(dir / "out.wav").size(),
                  static_cast<std::size_t>(std::lround((c.seconds + 0.25) * rate)))
            << c.name;
    }
}

// A file may ask for weeks: it gets a day, told in a line, and --seconds bounds it as it
// bounds any song. A song of no length is told as such.
TEST(RenderNsf, ADayAndTheSecondsBoundTheFilesLengthAndNoLengthIsTold) {
    e2e::TempDir dir;
    constexpr std::int32_t longest = 0x7FFF'FFFF;  // ms, in the time and in the fade
    e2e::writeFile(dir / "long.nsfe", test::nsfeSongFile({{longest}, {longest}, {}}));
    // A DRO's header holds its length in ms (a day and the stop's decay) at byte 16: no day of
    // sound is made.
    Result r = render(dir.path, "-q long.nsfe long.dro");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("vrc7opl-render: long.nsfe: song 1 asks to play for more than 24 hours; "
                         "it plays for 24 hours\n"),
              std::string::npos)
        << r.err;
    const std::string dro = e2e::readFile(dir / "long.dro");
    ASSERT_GE(dro.size(), 20u);
    const std::vector<std::uint8_t> header(dro.begin(), dro.begin() + 20);
    EXPECT_EQ(readLe32(header, 16), 86'400'250u);

    r = render(dir.path, "-q -r 8000 --seconds 3 long.nsfe short.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("24 hours"), std::string::npos) << r.err;
    EXPECT_EQ(wavLeft(dir / "short.wav").size(), static_cast<std::size_t>(3.25 * rate));

    e2e::writeFile(dir / "empty.nsfe", test::nsfeSongFile({{0}, {0}, {}}));
    r = render(dir.path, "-q empty.nsfe empty.wav");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vrc7opl-render: empty.nsfe: song 1 has no length\n");
    EXPECT_FALSE(fs::exists(dir / "empty.wav"));
}

TEST(RenderNsf, TheLastFiveSecondsFadeUnlessTheFileGivesItsOwnFade) {
    e2e::TempDir dir;
    e2e::writeFile(dir / "song.nsf", test::nsfSongFile({}));
    ASSERT_EQ(render(dir.path, "-q -r 8000 --seconds 8 song.nsf faded.wav").status, 0);
    const std::vector<short> faded = wavLeft(dir / "faded.wav");
    // Full until 3 s, half way down at 5.5 s, nearly silent at the end.
    const int full = peak(faded, 2.0, 3.0);
    // The later limits are fractions of this peak. A silent render would make them all 0, so a
    // clear level is required first.
    ASSERT_GT(full, 1000);
    // With 8 s of music the fade runs from 3 s to 8 s, so at 5.5 s (8 - 5.5) / 5 = 0.5 of the
    // level is left. The tolerance covers the change within the window and the wave's own peaks.
    EXPECT_NEAR(peak(faded, 5.4, 5.6), full / 2, full / 8);
    EXPECT_LT(peak(faded, 7.9, 8.0), full / 20);

    // A fade of 0 ms: the sound goes on to the end of the song's time.
    e2e::writeFile(dir / "song.nsfe", test::nsfeSongFile({{8000}, {0}, {}}));
    // No --seconds here: the length comes from the 8000 ms in the file. The window checked below
    // ends at 7.95 s, before the decay that follows the stop.
    ASSERT_EQ(render(dir.path, "-q -r 8000 song.nsfe unfaded.wav").status, 0);
    const std::vector<short> unfaded = wavLeft(dir / "unfaded.wav");
    EXPECT_GT(peak(unfaded, 7.8, 7.95), full * 9 / 10);
    // A fade of 2 s: over the last 2 s.
    e2e::writeFile(dir / "song.nsfe", test::nsfeSongFile({{6000}, {2000}, {}}));
    ASSERT_EQ(render(dir.path, "-q -r 8000 song.nsfe own.wav").status, 0);
    const std::vector<short> own = wavLeft(dir / "own.wav");
    // The 2 s fade follows the 6 s of the song's time, so the level is still full just before 6 s
    // and halved at 7 s.
    EXPECT_GT(peak(own, 5.5, 5.9), full * 9 / 10);
    EXPECT_NEAR(peak(own, 6.9, 7.1), full / 2, full / 8);
}

TEST(RenderNsf, TrackChoosesTheSongAndAllRendersEachToItsOwnName) {
    e2e::TempDir dir;
    NsfSong three;
    three.songs = 3;
    three.startSong = 2;
    e2e::writeFile(dir / "three.nsf", test::nsfSongFile(three));
    const std::string summary = "vrc7opl-render: \"Game\" by Composer (1991 Maker), song ";
    // The songs write the VRC7 alone, and a VGM would hold their 2A03: nothing is unheard.
    const std::string plays =
        "vrc7opl-render: three.nsf: playing the NES's five channels and the VRC7's six\n";

    Result r = render(dir.path, "-q --seconds 0.5 three.nsf start.vgm");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, summary + "2 of 3\n" + plays);
    r = render(dir.path, "-q --seconds 0.5 --track 3 three.nsf third.vgm");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, summary + "3 of 3\n" + plays);

    r = render(dir.path, "-q --seconds 0.5 --track all three.nsf songs.vgz");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, summary + "1 of 3\n" + plays + summary + "2 of 3\n" + plays + summary +
                         "3 of 3\n" + plays);
    for (const char* name : {"songs-01.vgz", "songs-02.vgz", "songs-03.vgz"})
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_FALSE(fs::exists(dir / "songs.vgz"));
    // Song 2 alone and song 2 of all are the same file.
    EXPECT_EQ(render(dir.path, "-q --seconds 0.5 --track 2 three.nsf two.vgz").status, 0);
    EXPECT_EQ(e2e::readFile(dir / "two.vgz"), e2e::readFile(dir / "songs-02.vgz"));

    r = render(dir.path, "-q --track 4 three.nsf four.wav");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "vrc7opl-render: cannot read 'three.nsf': there is no song 4: the file has 3 songs\n");
    e2e::writeFile(dir / "dump.txt", "frame\r\n");
    r = render(dir.path, "-q --track all dump.txt all.wav");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "vrc7opl-render: --track all plays an NSF's songs: 'dump.txt' is not an NSF\n");
    EXPECT_FALSE(fs::exists(dir / "all-01.wav"));
    EXPECT_FALSE(fs::exists(dir / "four.wav"));
}

TEST(RenderNsf, WhatIsNotPlayedIsToldAndABadFileIsRefused) {
    e2e::TempDir dir;
    NsfSong more;
    more.consoleChannels = true;
    more.chips = nsf::vrc7Chip | nsf::sunsoft5bChip;
    e2e::writeFile(dir / "more.nsf", test::nsfSongFile(more));
    Result r = render(dir.path, "-q --seconds 0.5 more.nsf more.dro");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "vrc7opl-render: \"Game\" by Composer (1991 Maker), song 1 of 1\n"
              "vrc7opl-render: more.nsf: playing the NES's five channels and the VRC7's six\n"
              "vrc7opl-render: more.nsf: its Sunsoft 5B part is not played\n"
              "vrc7opl-render: more.nsf: the NES's own channels are not heard on this output (it "
              "has no emulated card)\n");

    std::string cut = test::nsfSongFile({});
    cut.resize(0x40);
    struct Case {
        std::string file;
        std::string err;
    };
    const Case cases[] = {
        {cut,
         "vrc7opl-render: cannot read 'bad.nsf': the file is too short for an NSF header (64 of "
         "128 bytes) (at byte 0x40)\n"},
    };
    for (const Case& c : cases) {
        e2e::writeFile(dir / "bad.nsf", c.file);
        r = render(dir.path, "-q bad.nsf bad.wav");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fs::exists(dir / "bad.wav"));
    }
}

// A capture file holds the OPL's writes alone: the 2A03 is told left out, and a file of nothing
// but the 2A03 is refused with no file made. --apu-gain moves it in a WAV, and off mutes it.
TEST(RenderNsf, TheNesChannelsAreLeftOutOfADroCarriedByAVgmAndMovedByTheApuGainInAWav) {
    e2e::TempDir dir;
    const std::string examples = VRC7OPL_SOURCE_DIR "/examples/";
    const std::string unheard =
        ": the NES's own channels are not heard on this output (it has no emulated card)\n";
    Result r = render(dir.path, "-q --seconds 1 " + examples + "vrc7-apu-tune.nsf out.dro");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("vrc7opl-render: " + examples + "vrc7-apu-tune.nsf" + unheard),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(dir / "out.dro"));
    r = render(dir.path, "-q --seconds 1 " + examples + "apu-tune.nsf all.dro");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vrc7opl-render: " + examples + "apu-tune.nsf" + unheard),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "all.dro"));
    // A VGM holds the 2A03 as VGM 1.61's NES APU beside the YM3812, even alone.
    for (const char* nsf : {"vrc7-apu-tune.nsf", "apu-tune.nsf"}) {
        SCOPED_TRACE(nsf);
        r = render(dir.path, "-q --seconds 1 " + examples + nsf + " out.vgm");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err.find("not heard"), std::string::npos) << r.err;
        const std::string vgm = e2e::readFile(dir / "out.vgm");
        ASSERT_GT(vgm.size(), 0x100u);
        const auto field = [&vgm](std::size_t at) {
            return readLe32({reinterpret_cast<const std::uint8_t*>(vgm.data()), vgm.size()}, at);
        };
        EXPECT_EQ(field(0x08), 0x161u);
        EXPECT_EQ(field(0x84), 1789772u);
        EXPECT_NE(vgm.find("\xB4\x15"), std::string::npos);
    }
    const auto rmsOf = [&](const std::string& gain) {
        const Result r = render(
            dir.path, "-q -r 8000 --seconds 2 " + gain + " " + examples + "apu-tune.nsf out.wav");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("not heard"), std::string::npos) << r.err;
        const std::vector<short> left = wavLeft(dir / "out.wav");
        double sum = 0;
        for (short v : left) sum += static_cast<double>(v) * v;
        return left.empty() ? -1.0 : std::sqrt(sum / static_cast<double>(left.size()));
    };
    const double full = rmsOf("");
    ASSERT_GT(full, 100);
    EXPECT_NEAR(20 * std::log10(rmsOf("--apu-gain -6") / full), -6, 0.1);
    EXPECT_EQ(rmsOf("--apu-gain off"), 0.0);
}

}  // namespace

}  // namespace vrc7opl
