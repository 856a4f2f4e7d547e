// The built player with the emulated card: WAV files left by every way a run ends, and the
// audio output through SDL's drivers.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "outputs/card_bus.h"
#include "support/card_test_support.h"
#include "support/dump_builder.h"
#include "support/player_process_runner.h"

namespace vrc7opl {

namespace {
using namespace card_test;
using e2e::ChildProcess;
using e2e::Outcome;
using e2e::TempDir;

constexpr double deadline = 30.0;  // seconds; a run that takes longer has hung
constexpr const char* playing = "Press a key to stop\r\n";

// A VRC7 dump: a sine custom patch, then `notes` notes of 12 frames on, 6 off, climbing.
std::string musicDump(int notes) {
    DumpBuilder dump;
    const auto patch = sinePatch(1);
    for (int i = 0; i < 8; ++i) dump.write(i, patch[static_cast<std::size_t>(i)]);
    for (int n = 0; n < notes; ++n) {
        dump.write(0x30, n % 3).write(0x10, 0x40 + 8 * (n % 16)).write(0x20, 0x19).frames(12);
        dump.write(0x20, 0x09).frames(6);
    }
    return dump.text();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The WAV as the card makes it, and the run in it: sound while playing, up to the end.
void expectWavOfTheRun(const std::string& path, double runSeconds, double playingFrom) {
    const WavContents wav = readWav(path);
    ASSERT_TRUE(wav.opened) << path;
    EXPECT_EQ(wav.rate, 48000);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const double length = static_cast<double>(wav.left.size()) / 48000;
    // The file starts with the program and ends with it, and the card's tail to silence.
    const double tail = CardBus::wavTailSeconds;
    EXPECT_LE(length, runSeconds + tail);
    EXPECT_GE(length, runSeconds - 0.25 + tail);
    EXPECT_LE(peak(slice(wav.left, length - 0.05, length, 48000)), 50) << "ends in silence";
    // Silent before the first note, sounding from a little after the announcement on.
    EXPECT_LT(rms(slice(wav.left, 0, std::max(0.0, playingFrom - 0.3), 48000)), 1);
    const double firstSound = onset(wav.left, 500, 48000, 0.005);
    EXPECT_GT(firstSound, 0);
    EXPECT_LT(firstSound, playingFrom + 0.2);
    EXPECT_GT(rms(slice(wav.left, length - tail - 0.5, length - tail - 0.05, 48000)), 500);
}

TEST(CardPlayer, WavLeftBySigtermOrSigintIsValidAndHoldsTheRunUpToTheSignal) {
    struct Case {
        int signo;
        int status;  // the player's: SIGINT stops like a key
    };
    for (const Case c : {Case{SIGTERM, 128 + SIGTERM}, Case{SIGINT, 0}}) {
        TempDir dir;
        e2e::writeFile(dir / "music.txt", musicDump(200));
        const auto start = std::chrono::steady_clock::now();
        ChildProcess player({"music.txt"}, "wav:" + (dir / "run.wav").string(), dir.path);
        ASSERT_TRUE(player.waitForOutput(playing, deadline));
        const double playingFrom = secondsSince(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        player.signal(c.signo);
        const double signalled = secondsSince(start);
        const Outcome result = player.finish(deadline);
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.err, "");
        expectWavOfTheRun((dir / "run.wav").string(), signalled + 0.2, playingFrom);
    }
}

TEST(CardPlayer, WavOfARunToTheEndOrToAKeyStopIsValidAndAsLongAsTheRun) {
    struct Case {
        const char* name;
        int notes;
        const char* keys;  // bytes waiting on the piped stdin
    };
    for (Case c : {Case{"end of input", 5, ""}, Case{"key stop", 200, "k"}}) {
        TempDir dir;
        e2e::writeFile(dir / "music.txt", musicDump(c.notes));
        const auto start = std::chrono::steady_clock::now();
        // With a log beside the card: both get every write.
        ChildProcess player(
            {"music.txt"},
            "wav:" + (dir / "run.wav").string() + ",log:" + (dir / "run.log").string(), dir.path,
            ChildProcess::Input::Pipe, c.keys);
        const Outcome result = player.finish(deadline);
        const double ended = secondsSince(start);
        ASSERT_FALSE(result.timedOut) << c.name;
        EXPECT_EQ(result.exitStatus, 0) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
        const auto logged = e2e::loggedWrites(dir / "run.log");
        ASSERT_GE(logged.size(), 2U * (1 + 256 + 1 + 256)) << c.name;
        EXPECT_EQ(logged.front(), "224 26");
        EXPECT_EQ(logged.back(), "389 00");
        const WavContents wav = readWav((dir / "run.wav").string());
        ASSERT_TRUE(wav.opened) << c.name;
        EXPECT_EQ(wav.rate, 48000);
        const double length =
            static_cast<double>(wav.left.size()) / 48000 - CardBus::wavTailSeconds;
        EXPECT_LE(length, ended) << c.name;
        EXPECT_GE(length, ended - 0.25) << c.name;
        if (c.notes == 5) {
            // Five notes of 18 frames, the last 0.1 s before the stop sweep silent.
            const double firstSound = onset(wav.left, 500, 48000, 0.005);
            ASSERT_GT(firstSound, 0);
            EXPECT_NEAR(length - firstSound, 5 * 18 / 60.0, 0.15);
        }
    }
}

TEST(CardPlayer, AudioOutputPlaysThroughSdlAndPrintsNothingOfTheLibraries) {
    // disk: SDL's file-writing driver, always there. alsa: on a machine without a sound card,
    // where ALSA would print its own lines, only the one notice may appear.
    for (const char* driver : {"disk", "alsa"}) {
        TempDir dir;
        e2e::writeFile(dir / "music.txt", musicDump(3));
        ScopedEnv sdlDriver("SDL_AUDIODRIVER", driver);
        ScopedEnv diskFile("SDL_DISKAUDIOFILE", (dir / "disk.raw").string());
        ChildProcess player({"music.txt"}, "audio", dir.path);
        const Outcome result = player.finish(deadline);
        ASSERT_FALSE(result.timedOut) << driver;
        EXPECT_EQ(result.exitStatus, 0) << driver;
        EXPECT_EQ(result.err.find("ALSA lib"), std::string::npos) << result.err;
        if (std::string(driver) == "disk") {
            EXPECT_EQ(result.err, "");
            const std::string raw = e2e::readFile(dir / "disk.raw");
            Samples left;
            for (std::size_t i = 0; i + 3 < raw.size(); i += 4)
                left.push_back(
                    static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[i]) |
                                              static_cast<std::uint8_t>(raw[i + 1]) << 8));
            EXPECT_GT(peak(left), 1000) << "no sound on the device";
        } else if (!result.err.empty()) {
            EXPECT_EQ(result.err.rfind("vrc7opl: no audio device (", 0), 0U) << result.err;
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        }
    }
}
}  // namespace

}  // namespace vrc7opl
