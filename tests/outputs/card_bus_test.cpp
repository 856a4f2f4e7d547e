#include "outputs/card_bus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "card/audio_device.h"
#include "platform/clock.h"
#include "support/card_test_support.h"
#include "support/square_source.h"

namespace vrc7opl {

namespace {
using namespace card_test;

// A clock the test moves by hand, read by the render thread.
std::atomic<double> handClockNow{0};
double handClock() { return handClockNow.load(); }

// Apart per process: builds of the tree elsewhere may run the same tests at the same time.
std::string tempPath(const std::string& name) {
    return testing::TempDir() + std::to_string(::getpid()) + "_" + name;
}

// The writes of a VRC7 note through the real port and translation, onto any bus.
struct Vrc7Writer {
    explicit Vrc7Writer(PortBus& bus) : port(bus) {
        startUpMixer(port);
        startUpChip(port, translation);
        for (std::uint8_t i = 0; i < 8; ++i) vrc7(i, sinePatch(1)[i]);
    }
    void vrc7(std::uint8_t reg, std::uint8_t value) {
        routeRegisterWrite(translation, port, reg, value);
    }
    void noteOn(std::uint8_t volume = 0) {
        vrc7(0x30, volume);
        vrc7(0x10, 0x20);
        vrc7(0x20, 0x19);  // key on, block 4, F-number bit 8
    }
    void noteOff() { vrc7(0x20, 0x09); }
    OplPort port;
    TranslationState translation;
};

double lastLoud(const Samples& s, double level, int rate) {
    const std::size_t w = static_cast<std::size_t>(0.0005 * rate);
    const Samples env = envelope(s, w);
    for (std::size_t i = env.size(); i-- > 0;)
        if (env[i] >= level) return static_cast<double>((i + 1) * w) / rate;
    return -1;
}

TEST(CardBus, RendersEachWriteAtItsStampAndFlushLeavesAValidWavUpToNow) {
    const std::string path = tempPath("card_bus_stamps.wav");
    auto wav = WavWriter::create(path);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<WavWriter>>(wav));
    handClockNow = 0;
    {
        CardBus bus(makeEmulatedCard(),
                    CardOutputs{nullptr, std::move(std::get<std::unique_ptr<WavWriter>>(wav))},
                    handClock, 0);
        Vrc7Writer writer(bus);
        handClockNow = 0.25;
        writer.noteOn();
        handClockNow = 0.75;
        writer.noteOff();
        handClockNow = 1.0;
        bus.flush();

        // Read while the bus still has the file open.
        const WavContents mid = readWav(path);
        ASSERT_TRUE(mid.opened);
        EXPECT_EQ(mid.rate, 48000);
        EXPECT_EQ(mid.channels, 2);
        EXPECT_EQ(mid.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_NEAR(static_cast<double>(mid.left.size()), 48000.0, 48);
        EXPECT_NEAR(onset(mid.left, 300, 48000), 0.25, 0.001);
        EXPECT_NEAR(lastLoud(mid.left, 300, 48000), 0.75, 0.004);
        EXPECT_NEAR(onset(mid.right, 300, 48000), 0.25, 0.001);

        handClockNow = 1.5;
        writer.noteOn(5);
        handClockNow = 2.0;
    }
    const WavContents done = readWav(path);
    ASSERT_TRUE(done.opened);
    // The destructor renders up to its own moment, the end of the run, and the tail.
    EXPECT_NEAR(static_cast<double>(done.left.size()), (2.0 + CardBus::wavTailSeconds) * 48000, 48);
    EXPECT_NEAR(onset(slice(done.left, 1.0, 2.0, 48000), 100, 48000), 0.5, 0.001);
    std::remove(path.c_str());
}

TEST(CardBus, ASourceChipsWritesPlayAtTheirStampsOnTheSameClock) {
    const std::string path = tempPath("card_bus_source.wav");
    auto wav = WavWriter::create(path);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<WavWriter>>(wav));
    handClockNow = 0;
    {
        CardBus bus(makeEmulatedCard(OplCore::Nuked, squareTable),
                    CardOutputs{nullptr, std::move(std::get<std::unique_ptr<WavWriter>>(wav))},
                    handClock, 0);
        Vrc7Writer writer(bus);
        handClockNow = 0.25;
        bus.writeSource(SoundChip::Apu2a03, 0, 100);
        handClockNow = 0.5;
        writer.noteOn();
        handClockNow = 0.75;
    }
    const WavContents done = readWav(path);
    ASSERT_TRUE(done.opened);
    EXPECT_NEAR(onset(done.left, 300, 48000), 0.25, 0.001);
    EXPECT_NEAR(onset(done.right, 300, 48000), 0.25, 0.001);
    // The square alone at its row's gains, then the OPL's note beside it.
    EXPECT_NEAR(rms(slice(done.left, 0.3, 0.5, 48000)), 6400 * 0.5, 100);
    EXPECT_NEAR(rms(slice(done.right, 0.3, 0.5, 48000)), 6400 * 0.25, 50);
    EXPECT_GT(rms(slice(done.left, 0.55, 0.75, 48000)), 6400 * 0.5 + 1000);
    std::remove(path.c_str());
}

TEST(CardBus, WritesBeyondTheQueueCapacityAreAllApplied) {
    const std::string path = tempPath("card_bus_burst.wav");
    auto wav = WavWriter::create(path);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<WavWriter>>(wav));
    {
        CardBus bus(makeEmulatedCard(),
                    CardOutputs{nullptr, std::move(std::get<std::unique_ptr<WavWriter>>(wav))},
                    secondsSinceStart, secondsSinceStart());
        Vrc7Writer writer(bus);
        // Three queues' worth of F-number writes in one burst: one lost or reordered write
        // would leave a wrong F-number.
        for (std::size_t i = 0; i < 3 * CardBus::queueCapacity; ++i)
            bus.writeRegister(0, 0xA0, static_cast<std::uint8_t>(i));
        writer.noteOn();  // F-number 0x120 again, then the key
        const double start = secondsSinceStart();
        while (secondsSinceStart() - start < 0.4) std::this_thread::yield();
    }
    const WavContents wav48 = readWav(path);
    const double expected = 0x120 * 49716.0 * 16 / (1 << 19);
    const Samples tail = slice(wav48.left, static_cast<double>(wav48.left.size()) / 48000 - 0.25,
                               static_cast<double>(wav48.left.size()) / 48000, 48000);
    EXPECT_NEAR(frequency(tail, 48000), expected, expected * 0.005);
    std::remove(path.c_str());
}

Samples readRawStereoLeft(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Samples left;
    std::int16_t frame[2];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) left.push_back(frame[0]);
    return left;
}

TEST(CardBus, LiveDevicePathMatchesTheWavOfTheSameRunWithinTheLatency) {
    const std::string diskPath = tempPath("card_bus_disk.raw");
    const std::string wavPath = tempPath("card_bus_live.wav");
    // Before the device opens: its first pull comes at once.
    const double origin = secondsSinceStart();
    auto device = openDiskDevice(diskPath);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->rate(), 48000);
    auto wav = WavWriter::create(wavPath);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<WavWriter>>(wav));
    double latency = 0;
    AudioDeviceStats stats;
    CardBus::MeasuredLatency pulls{};
    double statsAt = 0;
    {
        CardBus bus(
            makeEmulatedCard(),
            CardOutputs{std::move(device), std::move(std::get<std::unique_ptr<WavWriter>>(wav))},
            secondsSinceStart, origin);
        latency = bus.latencySeconds();
        Vrc7Writer writer(bus);
        // Notes of uneven lengths and levels, so that only one alignment fits.
        const struct {
            double on;
            double off;
            std::uint8_t volume;
        } notes[] = {
            {0.15, 0.30, 0}, {0.40, 0.45, 3}, {0.60, 0.85, 1}, {0.95, 1.00, 6}, {1.10, 1.30, 0}};
        const auto waitUntil = [&](double t) {
            while (secondsSinceStart() - origin < t)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        };
        for (const auto& note : notes) {
            waitUntil(note.on);
            writer.noteOn(note.volume);
            waitUntil(note.off);
            writer.noteOff();
        }
        waitUntil(1.5);
        stats = bus.deviceStats();
        statsAt = secondsSinceStart() - origin;
        pulls = bus.measuredLatency();
    }
    const Samples disk = readRawStereoLeft(diskPath);
    const WavContents fromWav = readWav(wavPath);
    ASSERT_GT(disk.size(), 48000U);
    ASSERT_GT(fromWav.left.size(), 48000U);

    // The disk driver sleeps a buffer's time after each pull, so it pulls a few percent slower
    // than its rate, more on a busy machine; its pace is what it took up to the stats.
    const double firstPull = stats.firstCallbackSeconds - origin;
    ASSERT_GE(firstPull, 0);
    const double pace =
        static_cast<double>(stats.framesPlayed + stats.framesPadded) / (statsAt - firstPull);
    ASSERT_GT(pace, 0.8 * 48000);
    // Disk sample j left the device at (first pull + j / pace); on the time line at the
    // rate, sample i left at (first pull + i / rate) and holds the sound of the stamp
    // (first pull + i / rate - latency).
    Samples onTime;
    for (std::size_t i = 0;; ++i) {
        const auto j = static_cast<std::size_t>(static_cast<double>(i) * pace / 48000);
        if (j >= disk.size()) break;
        onTime.push_back(disk[j]);
    }
    constexpr std::size_t window = 240;  // 5 ms
    const Samples diskEnv = envelope(onTime, window);
    const Samples wavEnv = envelope(fromWav.left, window);
    double best = -1;
    long bestShift = 0;
    for (long shift = -40; shift <= 80; ++shift) {  // wav window = disk window + shift
        double dot = 0, dd = 0, ww = 0;
        for (std::size_t j = 0; j < diskEnv.size(); ++j) {
            const long k = static_cast<long>(j) + shift;
            if (k < 0 || k >= static_cast<long>(wavEnv.size())) continue;
            dot += diskEnv[j] * wavEnv[static_cast<std::size_t>(k)];
            dd += diskEnv[j] * diskEnv[j];
            ww += wavEnv[static_cast<std::size_t>(k)] * wavEnv[static_cast<std::size_t>(k)];
        }
        const double correlation = dd > 0 && ww > 0 ? dot / std::sqrt(dd * ww) : 0;
        if (correlation > best) best = correlation, bestShift = shift;
    }
    const double measured = firstPull - static_cast<double>(bestShift) * window / 48000;
    RecordProperty("measuredLatencySeconds", std::to_string(measured));
    // The device's pulls never hand a sample over sooner than the render delay after its
    // stamp. (Their highest figure is left to the benchmark: a late pull of the disk driver on
    // a busy machine raises it until the next drift check.)
    EXPECT_GE(pulls.lowest, CardBus::renderDelaySeconds);
    RecordProperty("highestPullLatencySeconds", std::to_string(pulls.highest));
    // The disk driver runs a few percent slow, so catch-up drops fall in the run.
    EXPECT_GT(best, 0.9);
    EXPECT_GE(measured, -0.005) << "sound before its stamp";
    // Each underrun (a busy machine) widens the cushion, by at most the widest cushion.
    const double widened =
        std::min(AudioDevice::cushionGrowthSeconds * static_cast<double>(stats.underruns),
                 AudioDevice::maximumCushionSeconds);
    EXPECT_LE(measured, latency + widened + 0.01)
        << "nominal latency " << latency << ", underruns " << stats.underruns;
    std::remove(diskPath.c_str());
    std::remove(wavPath.c_str());
}

TEST(CardBus, WhileSuspendedNothingSoundsAndTheWavGoesOnWhereItStopped) {
    const std::string diskPath = tempPath("card_bus_suspend.raw");
    const std::string wavPath = tempPath("card_bus_suspend.wav");
    const double origin = secondsSinceStart();
    auto device = openDiskDevice(diskPath);
    ASSERT_TRUE(device);
    auto wav = WavWriter::create(wavPath);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<WavWriter>>(wav));
    const auto sleepUntil = [&](double t) {
        while (secondsSinceStart() - origin < t)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    };
    double firstPull = 0;
    {
        CardBus bus(
            makeEmulatedCard(),
            CardOutputs{std::move(device), std::move(std::get<std::unique_ptr<WavWriter>>(wav))},
            secondsSinceStart, origin);
        Vrc7Writer writer(bus);
        sleepUntil(0.2);
        writer.noteOn();  // held through the stop
        sleepUntil(0.8);
        bus.suspend();
        sleepUntil(1.8);
        bus.resume();
        sleepUntil(2.4);
        writer.noteOff();
        sleepUntil(2.6);
        firstPull = bus.deviceStats().firstCallbackSeconds - origin;
    }
    // The disk driver writes the device's samples at its pace, silence while paused.
    const Samples disk = readRawStereoLeft(diskPath);
    const auto atRun = [&](double from, double to) {
        return slice(disk, from - firstPull, to - firstPull, 48000);
    };
    EXPECT_GT(rms(atRun(0.4, 0.75)), 500);
    EXPECT_LT(peak(atRun(0.9, 1.7)), 50) << "quiet while suspended";
    EXPECT_GT(rms(atRun(1.9, 2.3)), 500) << "the note goes on";

    // The WAV: 0.6 s of the note before the stop and 0.6 s after it, no pause between.
    const WavContents done = readWav(wavPath);
    ASSERT_TRUE(done.opened);
    const double length = static_cast<double>(done.left.size()) / 48000 - CardBus::wavTailSeconds;
    EXPECT_NEAR(length, 2.6 - 1.0, 0.02);
    EXPECT_NEAR(onset(done.left, 300, 48000), 0.2, 0.01);
    EXPECT_NEAR(lastLoud(done.left, 300, 48000), 2.4 - 1.0, 0.01);
    EXPECT_GT(rms(slice(done.left, 0.3, 1.3, 48000)), 500) << "sounding throughout";
    std::remove(diskPath.c_str());
    std::remove(wavPath.c_str());
}

}  // namespace

}  // namespace vrc7opl
