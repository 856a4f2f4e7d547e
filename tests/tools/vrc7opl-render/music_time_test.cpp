// Every input's waits at their exact length in the renderer's outputs: the VGM capture's
// sample times, the port log's music seconds and the WAV's length, for inputs that are off
// the 1/60 s grid or whose waits do not divide into output samples.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "support/player_process_runner.h"
#include "support/vgm_builder.h"

namespace vrc7opl {

namespace fs = std::filesystem;

namespace {
const std::string renderer = VRC7OPL_BUILD_DIR "/vrc7opl-render";

// Renders `in` into `out` (its extension picks the kind) with a port log beside it.
void render(const fs::path& in, const fs::path& out, const fs::path& log) {
    const std::string command = "timeout 120 '" + renderer + "' -q --port-log '" + log.string() +
                                "' '" + in.string() + "' '" + out.string() + "' </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The sample times of the F-number writes (OPL 0xA0..0xA8) with a value other than 0: the
// music's own, not the start-up or the final sweep. Read with the format's documentation, not
// the program's tables.
std::vector<std::uint64_t> vgmFnumberTimes(const std::string& vgm) {
    std::vector<std::uint64_t> times;
    std::uint64_t at = 0;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(vgm.data()),
                                              vgm.size());
    for (std::size_t i = 0x34 + readLe32(bytes, 0x34); i < bytes.size();) {
        const std::uint8_t command = bytes[i];
        if (command == 0x5A) {
            if (bytes[i + 1] >= 0xA0 && bytes[i + 1] <= 0xA8 && bytes[i + 2] != 0)
                times.push_back(at);
            i += 3;
        } else if (command == 0x61) {
            at += readLe16(bytes, i + 1);
            i += 3;
        } else if (command == 0x62 || command == 0x63) {
            at += command == 0x62 ? 735 : 882;
            i += 1;
        } else if ((command & 0xF0) == 0x70) {
            at += (command & 0x0F) + 1U;
            i += 1;
        } else {
            EXPECT_EQ(command, 0x66) << "at byte " << i;
            break;
        }
    }
    return times;
}

// The same writes' times in the port log, in microseconds as it prints them.
std::vector<std::string> logFnumberTimes(const std::string& log) {
    std::vector<std::string> times;
    std::istringstream lines(log);
    std::string time, port, value, indexTime;
    bool fnumber = false;
    while (lines >> time >> port >> value) {
        if (port == "388") {
            const int reg = std::stoi(value, nullptr, 16);
            fnumber = reg >= 0xA0 && reg <= 0xA8;
        } else if (port == "389" && fnumber && value != "00") {
            times.push_back(time);
        }
    }
    return times;
}

sf_count_t wavFrames(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return -1;
    sf_close(file);
    return info.frames;
}

TEST(RenderMusicTime, EveryWaitKeepsItsLengthInTheVgmTheLogAndTheWav) {
    // Each VRC7 F-number write (register 0x10) makes one OPL 0xA0 write.
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::uint64_t> samples;  // the writes' VGM sample times
        std::vector<std::string> seconds;    // the same in the port log
        sf_count_t wavFrames;                // at 48,000 Hz: the music, then 0.25 s of decay
    };
    test::VgmBuilder pal;
    for (int k = 0; k < 4; ++k) pal.write(0x10, 0x41 + k).raw("\x63");
    test::VgmBuilder extremes;
    extremes.write(0x10, 0x41).raw("\x70").write(0x10, 0x42).wait(0xFFFF).write(0x10, 0x43);
    // 7 samples are 7.619... output samples at 48,000 Hz and 7.891... at the chip's 49,716.
    test::VgmBuilder uneven;
    for (int k = 0; k < 4; ++k) uneven.write(0x10, 0x41 + k).raw("\x76");
    // A million one-sample waits: rounding that added up would show here.
    test::VgmBuilder million;
    million.write(0x10, 0x41).raw(std::string(1'000'000, '\x70')).write(0x10, 0x42);
    const Case cases[] = {
        {"a dump's frames",
         "9010: 10\r\n9030: 41\r\nframe\r\n9010: 10\r\n9030: 42\r\nframe\r\nframe\r\n"
         "9010: 10\r\n9030: 43\r\nframe\r\n",
         {0, 735, 2205},
         {"0.000000", "0.016667", "0.050000"},
         4 * 800 + 12000},
        {"a 50 Hz VGM",
         pal.bytes(),
         {0, 882, 1764, 2646},
         {"0.000000", "0.020000", "0.040000", "0.060000"},
         4 * 960 + 12000},
        {"a 1-sample and a 65,535-sample wait",
         extremes.bytes(),
         {0, 1, 65536},
         {"0.000000", "0.000023", "1.486077"},
         71331 + 12000},
        {"waits that are no whole number of output samples",
         uneven.bytes(),
         {0, 7, 14, 21},
         {"0.000000", "0.000159", "0.000317", "0.000476"},
         30 + 12000},
        {"a million 1-sample waits",
         million.bytes(),
         {0, 1'000'000},
         {"0.000000", "22.675737"},
         1088435 + 12000},
    };
    e2e::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path in = dir / "in";
        e2e::writeFile(in, c.input);
        render(in, dir / "out.vgm", dir / "vgm.log");
        EXPECT_EQ(vgmFnumberTimes(e2e::readFile(dir / "out.vgm")), c.samples);
        EXPECT_EQ(logFnumberTimes(e2e::readFile(dir / "vgm.log")), c.seconds);
        render(in, dir / "out.wav", dir / "wav.log");
        EXPECT_EQ(e2e::readFile(dir / "wav.log"), e2e::readFile(dir / "vgm.log"))
            << "the same music time whatever the output";
        EXPECT_EQ(wavFrames(dir / "out.wav"), c.wavFrames);
    }
}

TEST(RenderMusicTime, AVgmRenderedBackToVgmKeepsEveryWait) {
    test::VgmBuilder song;
    const int waits[] = {1, 735, 882, 37, 65535, 211, 16, 500};
    for (int k = 0; k < 8; ++k)
        song.write(0x10, 0x41 + k).wait(static_cast<std::uint16_t>(waits[k]));
    song.write(0x10, 0x50);
    e2e::TempDir dir;
    e2e::writeFile(dir / "song.vgm", song.bytes());
    render(dir / "song.vgm", dir / "back.vgm", dir / "back.log");
    std::vector<std::uint64_t> expected{0};
    for (int wait : waits) expected.push_back(expected.back() + static_cast<std::uint64_t>(wait));
    EXPECT_EQ(vgmFnumberTimes(e2e::readFile(dir / "back.vgm")), expected);
}

}  // namespace

}  // namespace vrc7opl
