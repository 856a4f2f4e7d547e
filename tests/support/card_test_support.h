#pragma once

// Helpers of the card tests: a card driven in virtual time through the real OPL port and
// translation, and the measurements taken on what it renders.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "card/audio_device.h"
#include "card/emulated_card.h"
#include "hardware/opl_port.h"
#include "hardware/port_bus.h"
#include "player/playback.h"
#include "translate/instrument_set.h"
#include "translate/register_routing.h"
#include "translate/translation_state.h"

namespace vrc7opl {

namespace card_test {

// Sets an environment variable for one test's time.
struct ScopedEnv {
    ScopedEnv(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name)) previous = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }
    const char* name;
    std::optional<std::string> previous;
};

// The default audio device on SDL's disk driver, which writes what it pulls into `rawPath` at a
// card's pace: a device on a machine without one. Null, and the test failed, when it does not
// open.
inline std::unique_ptr<AudioDevice> openDiskDevice(const std::string& rawPath) {
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv diskFile("SDL_DISKAUDIOFILE", rawPath);
    auto opened = AudioDevice::open();
    if (const auto* failure = std::get_if<Failure>(&opened)) {
        ADD_FAILURE() << "no disk audio device: " << failure->message;
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<AudioDevice>>(opened));
}

// One side of a rendered stretch.
using Samples = std::vector<double>;

// VRC7 custom patch bytes 0..7 of a plain sine: modulator muted (level 63), carrier at
// multiplier code `mult`, sustained tone, fastest attack; `release` is the carrier's rate.
inline std::array<std::uint8_t, 8> sinePatch(std::uint8_t mult, std::uint8_t release = 15) {
    return {static_cast<std::uint8_t>(0x20 | 1),
            static_cast<std::uint8_t>(0x20 | mult),
            0x3F,
            0x00,
            0xF0,
            0xF0,
            0x0F,
            static_cast<std::uint8_t>(release & 15)};
}

// The card in virtual time: each write is applied at the current position, and advance()
// renders the time between. Driven by the player's own OPL port and translation, started up
// as the player does for the instrument set.
class VirtualCard final : public CardWriteBus {
  public:
    explicit VirtualCard(OplCore core = OplCore::Nuked,
                         InstrumentSet instruments = InstrumentSet::Original)
        : card(makeEmulatedCard(core)), port(*this) {
        translation.instruments = instruments;
        startUpMixer(port);
        startUpChip(port, translation);
    }

    // As the playback core does: the translation sees the card's time, and what it asks for
    // later is written at its time by advance().
    void vrc7(std::uint8_t reg, std::uint8_t value) {
        translation.now = static_cast<Ticks>(card.position) * ticksPerSecond / oplNativeRate;
        routeRegisterWrite(translation, port, reg, value);
        for (const LaterWrite& w : translation.later) {
            const Pending write{
                card.position + static_cast<std::int64_t>(nearestUnitsAt(w.after, oplNativeRate)),
                w.reg, w.value};
            pending.insert(
                std::upper_bound(pending.begin(), pending.end(), write,
                                 [](const Pending& a, const Pending& b) { return a.due < b.due; }),
                write);
        }
        translation.later.clear();
    }
    void loadCustomPatch(const std::array<std::uint8_t, 8>& patch) {
        for (std::uint8_t i = 0; i < 8; ++i) vrc7(i, patch[i]);
    }
    // The instrument (0: the custom patch) at `volume`, then F-number and block with the key on.
    void noteOn(std::uint8_t channel, unsigned fnum, unsigned block, std::uint8_t volume = 0,
                std::uint8_t instrument = 0) {
        vrc7(static_cast<std::uint8_t>(vrc7::instrumentVolume + channel),
             static_cast<std::uint8_t>((instrument & 15) << vrc7::instrumentShift |
                                       (volume & vrc7::volumeMask)));
        vrc7(static_cast<std::uint8_t>(vrc7::fnumLow + channel), fnum & 0xFF);
        vrc7(static_cast<std::uint8_t>(vrc7::fnumHighKey + channel),
             static_cast<std::uint8_t>(vrc7::keyOn | (block & 7) << vrc7::blockShift |
                                       (fnum >> 8 & vrc7::fnumBit8)));
    }
    void noteOff(std::uint8_t channel) {
        vrc7(static_cast<std::uint8_t>(vrc7::fnumHighKey + channel),
             static_cast<std::uint8_t>(translation.shadow[channel].fnumHigh & ~vrc7::keyOn));
    }

    void advance(double seconds) {
        const std::int64_t end = card.position + samplePosition(seconds);
        while (!pending.empty() && pending.front().due <= end) {
            renderTo(pending.front().due);
            port.writeRegister(pending.front().reg, pending.front().value);
            pending.erase(pending.begin());
        }
        renderTo(end);
    }
    double now() const { return static_cast<double>(card.position) / oplNativeRate; }

    EmulatedCard card;
    OplPort port;
    TranslationState translation;
    Samples left;
    Samples right;

  private:
    void take(const CardWrite& write) override { applyCardWrite(card, write); }
    struct Pending {
        std::int64_t due;  // sample position
        std::uint8_t reg;
        std::uint8_t value;
    };
    void renderTo(std::int64_t position) {
        renderCardTo(card, position, [&](const std::int16_t* block, std::size_t frames) {
            for (std::size_t i = 0; i < frames; ++i) {
                left.push_back(block[2 * i]);
                right.push_back(block[2 * i + 1]);
            }
        });
    }
    std::vector<Pending> pending;
};

inline Samples slice(const Samples& s, double from, double to, int rate = oplNativeRate) {
    const auto a = std::min(s.size(), static_cast<std::size_t>(from * rate));
    const auto b = std::min(s.size(), static_cast<std::size_t>(to * rate));
    return Samples(s.begin() + static_cast<std::ptrdiff_t>(a),
                   s.begin() + static_cast<std::ptrdiff_t>(b));
}

inline double rms(const Samples& s) {
    double sum = 0;
    for (double v : s) sum += v * v;
    return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

inline double peak(const Samples& s) {
    double p = 0;
    for (double v : s) p = std::max(p, std::abs(v));
    return p;
}

inline double decibels(double ratio) { return 20 * std::log10(ratio); }

// From the rising zero crossings, placed between samples by linear interpolation.
inline double frequency(const Samples& s, int rate = oplNativeRate) {
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] < 0 && s[i + 1] >= 0) {
            const double at = static_cast<double>(i) + -s[i] / (s[i + 1] - s[i]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) / (last - first) * rate;
}

// A WAV file read back through libsndfile.
struct WavContents {
    bool opened = false;
    int rate = 0;
    int channels = 0;
    int format = 0;
    Samples left;
    Samples right;
};

inline WavContents readWav(const std::string& path) {
    WavContents wav;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return wav;
    wav.opened = true;
    wav.rate = info.samplerate;
    wav.channels = info.channels;
    wav.format = info.format;
    std::vector<short> frames(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_short(file, frames.data(), info.frames);
    for (sf_count_t i = 0; i < got; ++i) {
        wav.left.push_back(frames[static_cast<std::size_t>(i * info.channels)]);
        wav.right.push_back(
            frames[static_cast<std::size_t>(i * info.channels + info.channels - 1)]);
    }
    sf_close(file);
    return wav;
}

// Root mean square of consecutive windows of `window` samples.
inline Samples envelope(const Samples& s, std::size_t window) {
    Samples env;
    for (std::size_t i = 0; i + window <= s.size(); i += window)
        env.push_back(rms(Samples(s.begin() + static_cast<std::ptrdiff_t>(i),
                                  s.begin() + static_cast<std::ptrdiff_t>(i + window))));
    return env;
}

// First time (seconds) at which the windowed level reaches `level`, or -1.
inline double onset(const Samples& s, double level, int rate, double window = 0.0005) {
    const auto w = static_cast<std::size_t>(window * rate);
    const Samples env = envelope(s, w);
    for (std::size_t i = 0; i < env.size(); ++i)
        if (env[i] >= level) return static_cast<double>(i * w) / rate;
    return -1;
}

}  // namespace card_test

}  // namespace vrc7opl
