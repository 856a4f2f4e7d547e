#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "card/card_source.h"
#include "hardware/registers.h"

// AdPlug's OPL emulator interface; only the card's own sources see its header.
class Copl;

namespace vrc7opl {

// The sound card on Linux: an OPL chip emulator of the AdPlug library behind the card's ports,
// and the FM volume of a Sound Blaster Pro mixer on its output. Plain data and procedures,
// driven in virtual time: the caller applies each port write at the sample position it
// chooses and renders the samples between. The real-time backend (card_bus.h) and the offline
// renderer both drive it.

// The chip emulators of the library that can stand in for the card's chip.
enum class OplCore {
    Nuked,  // CNemuopl: Nuked OPL3, cycle-accurate YMF262 in its OPL2 mode; the card's own
    Mame,   // CEmuopl: MAME's fmopl YM3812
    Ken,    // CKemuopl: Ken Silverman's emulator; one instance per process (global state)
    Woody,  // CWemuopl: DOSBox's OPL emulator
};

// "nuked", "mame", "ken", "woody", in any case; nullopt for any other name.
std::optional<OplCore> parseOplCore(std::string_view name);
const char* oplCoreName(OplCore core);

// Left and right factors of the mixer's FM volume register.
struct StereoGain {
    float left;
    float right;
    bool operator==(const StereoGain&) const = default;
};

// Mixer register 0x26: left volume in bits 7-5, right in bits 3-1, 7 = full. Each step down
// is 4 dB quieter and 0 is off.
StereoGain fmVolumeGain(std::uint8_t registerValue);

// A real card's line output is AC-coupled: the chip's DC level (left by a note frozen at the
// stop sweep, which zeroes the release rates before it keys off) decays instead of staying.
struct AcCoupling {
    float lastIn = 0;
    float lastOut = 0;
};

// After the stop sweep the chip's frozen DC level takes this long to decay through the
// coupling: a recording that ends this long after the sweep ends in silence.
inline constexpr double stopDecaySeconds = 0.25;

struct EmulatedCard {
    OplCore core = OplCore::Nuked;
    struct ChipDeleter {
        void operator()(Copl* chip) const;
    };
    std::unique_ptr<Copl, ChipDeleter> chip;
    bool chipIsStereo = false;
    std::uint8_t oplIndex = 0;    // the register last selected at 0x388
    std::uint8_t mixerIndex = 0;  // the mixer register last selected at 0x224
    std::uint8_t fmVolume = mixer::fullVolume;
    StereoGain gain{1, 1};
    float coreLevel = 1;  // brings the core to the default core's level
    AcCoupling coupling[2];
    std::int64_t position = 0;  // samples at oplNativeRate rendered so far
};

// A card fresh from reset, all chip registers 0, full FM volume.
EmulatedCard makeEmulatedCard(OplCore core = OplCore::Nuked);

// Port decoding as on the card: 0x388 selects an OPL register and 0x389 writes it; 0x224
// selects a mixer register and 0x225 writes it (only 0x26 has an effect). Other ports are
// not decoded.
void applyPortWrite(EmulatedCard& card, std::uint16_t port, std::uint8_t value);

// Renders `frames` stereo frames (interleaved left, right) at oplNativeRate.
void renderCard(EmulatedCard& card, std::int16_t* stereo, std::size_t frames);

// Seconds from the start of the card's time line to the nearest sample position.
inline std::int64_t samplePosition(double seconds) { return std::llround(seconds * oplNativeRate); }

// Renders from the card's position up to `position` in blocks, handing each block to
// `sink(const std::int16_t* stereo, std::size_t frames)`. Nothing happens when the card is
// already there or past it.
template <typename Sink>
void renderCardTo(EmulatedCard& card, std::int64_t position, Sink&& sink) {
    constexpr std::size_t blockFrames = 1024;
    std::int16_t block[2 * blockFrames];
    while (card.position < position) {
        const auto frames =
            static_cast<std::size_t>(std::min<std::int64_t>(position - card.position, blockFrames));
        renderCard(card, block, frames);
        sink(static_cast<const std::int16_t*>(block), frames);
    }
}

}  // namespace vrc7opl
