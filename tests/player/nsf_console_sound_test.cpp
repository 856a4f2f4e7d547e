// The NSF's own 2A03 sound beside libgme's render of the same file (a test-only oracle, which
// plays the 2A03 and, in Debian's 0.6.3, no VRC7): each channel must move alike, and the whole
// spread alike over the octaves. Ours plays through the playback core onto the emulated card,
// with the OPL's writes kept off the card so that only the 2A03 sounds.
//
// libgme's NSF equalizer (treble -1 dB, bass 80 Hz) leaves out the console's 440 Hz high-pass,
// which ours has beside its 90 Hz one: without it libgme's octaves below 250 Hz stand 7 to 10 dB
// above ours, so its render is passed through the console's two high-pass stages first. Its
// channels are mixed linearly at its own scales, ours by the console's mixer formulas, which
// put the triangle about 4 dB higher against the pulses: the whole mix's envelope is printed
// with each channel's, but only the channels' are held to 0.95.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "card/emulated_card.h"
#include "card/rate_converter.h"
#include "outputs/virtual_card_bus.h"
#include "player/playback.h"
#include "support/card_test_support.h"
#include "support/gme_oracle.h"
#include "support/recording_sink.h"
#include "support/sound_measures.h"

namespace vrc7opl {

namespace {

constexpr double seconds = 10;
constexpr int rate = 48000;
constexpr std::size_t window = rate / 100;  // 10 ms
constexpr int everyChannel = 0x1F;          // $4015's enable bits, libgme's voice order
constexpr int dmcChannel = 0x10;

// The card's bus with the OPL left out: the 2A03's writes alone reach it, with only the
// channels of `channels` enabled (the DMC's sample bytes dropped when it is not one).
class ConsoleOnlyBus final : public PortBus {
  public:
    ConsoleOnlyBus(VirtualCardBus& card, int channels) : card_(card), channels_(channels) {}
    void writeRegister(std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void writeSource(SoundChip chip, std::uint16_t reg, std::uint8_t value) override {
        constexpr std::uint16_t status = 0x15, dmcLevel = 0x11, dmcByte = 0x20;
        if (reg == status) value &= static_cast<std::uint8_t>(channels_ | ~everyChannel);
        if ((channels_ & dmcChannel) == 0 && (reg == dmcLevel || reg == dmcByte)) return;
        card_.writeSource(chip, reg, value);
    }

  private:
    VirtualCardBus& card_;
    int channels_;
};

// `seconds` of the NSF's first song through the card, converted to `rate` as the renderer
// does, the two sides' mean.
std::vector<double> renderConsoleSound(const std::string& path, int channels) {
    EmulatedCard card = makeEmulatedCard();
    VirtualCardBus cardBus(card);
    RecordingSink sink;
    cardBus.connect(sink, nullptr);
    ConsoleOnlyBus bus(cardBus, channels);
    Playback playback(bus, systemFileCalls(), {std::nullopt, NsfOptions{std::nullopt, seconds}});
    EXPECT_EQ(playback.open(path), std::nullopt) << path;
    playback.startUpMixer();
    playback.startUpChip();
    const auto end = static_cast<std::int64_t>(seconds * oplNativeRate) + oplNativeRate / 10;
    for (StepKind kind = StepKind::Wait; kind != StepKind::End && cardBus.position() < end;) {
        const PlaybackStep step = playback.step();
        kind = step.kind;
        EXPECT_NE(kind, StepKind::ReadFailed) << step.failure.message;
        if (kind == StepKind::ReadFailed) break;
        if (kind == StepKind::Wait) {
            cardBus.advanceTo(static_cast<std::int64_t>(
                nearestUnitsAt(playback.counts().elapsed, oplNativeRate)));
            cardBus.renderToPosition();
        }
    }
    cardBus.advanceTo(end);
    cardBus.renderToPosition();
    auto converter = RateConverter::create(rate);
    converter->put(sink.samples.data(), sink.samples.size() / 2);
    converter->finish();
    std::vector<double> mono;
    converter->drainTo([&](const std::int16_t* stereo, std::size_t frames) {
        for (std::size_t i = 0; i < frames; ++i)
            mono.push_back((stereo[2 * i] + stereo[2 * i + 1]) / 2.0);
    });
    mono.resize(static_cast<std::size_t>(seconds * rate));
    return mono;
}

// A first-order high-pass at `hz`, in place.
void highPass(std::vector<double>& s, double hz) {
    const double rc = 1 / (2 * std::numbers::pi * hz);
    const double a = rc / (rc + 1.0 / rate);
    double lastIn = 0, lastOut = 0;
    for (double& v : s) {
        lastOut = a * (lastOut + v - lastIn);
        lastIn = v;
        v = lastOut;
    }
}

// libgme's render of `channels` through the console's high-pass stages that it leaves out.
std::vector<double> gmeConsoleSound(const std::string& path, int channels) {
    test::GmeRender gme = test::renderWithGme(path, 1, seconds, rate, everyChannel & ~channels);
    EXPECT_EQ(gme.error, "");
    highPass(gme.mono, 440);
    highPass(gme.mono, 90);
    return gme.mono;
}

using card_test::decibels;
const auto rmsOf = card_test::rms;

TEST(NsfConsoleSound, TheExamplesMoveAndSpreadAsLibgmesRenderOfThem) {
    const char* const channelNames[] = {"pulse 1", "pulse 2", "triangle", "noise", "DMC"};
    for (const char* name : {"apu-tune.nsf", "vrc7-apu-tune.nsf"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(VRC7OPL_SOURCE_DIR "/examples/") + name;
        const std::vector<double> ours = renderConsoleSound(path, everyChannel);
        const std::vector<double> gme = gmeConsoleSound(path, everyChannel);
        ASSERT_EQ(ours.size(), gme.size());
        ASSERT_GT(rmsOf(ours), 100);
        std::printf("%s: whole mix: envelope correlation %.4f, level ours - libgme %+.2f dB\n",
                    name, test::envelopeCorrelation(ours, gme, window),
                    decibels(rmsOf(ours) / rmsOf(gme)));
        for (int channel = 0; channel < 5; ++channel) {
            const std::vector<double> one = renderConsoleSound(path, 1 << channel);
            const std::vector<double> gmeOne = gmeConsoleSound(path, 1 << channel);
            if (rmsOf(gmeOne) < 1) {
                EXPECT_LT(rmsOf(one), 1) << channelNames[channel] << " silent in both";
                continue;
            }
            const double correlation = test::envelopeCorrelation(one, gmeOne, window);
            std::printf("  %-8s envelope correlation %.4f, level ours - libgme %+.2f dB\n",
                        channelNames[channel], correlation, decibels(rmsOf(one) / rmsOf(gmeOne)));
            EXPECT_GE(correlation, 0.95) << channelNames[channel];
        }
        const std::vector<double> ourBands = test::octaveBandLevels(ours, rate);
        const std::vector<double> gmeBands = test::octaveBandLevels(gme, rate);
        const std::vector<double> centres = test::octaveBandCentres();
        std::printf("  band Hz   ours dB  libgme dB  difference\n");
        for (std::size_t i = 0; i < centres.size(); ++i) {
            std::printf("  %7.1f  %7.2f  %9.2f  %+10.2f\n", centres[i], ourBands[i], gmeBands[i],
                        ourBands[i] - gmeBands[i]);
            EXPECT_NEAR(ourBands[i], gmeBands[i], 1.5) << centres[i] << " Hz";
        }
    }
}

}  // namespace

}  // namespace vrc7opl
