#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "card/card_source.h"
#include "card/card_sources.h"
#include "card/card_write.h"
#include "card/opl_source.h"
#include "hardware/registers.h"
#include "hardware/sound_chip.h"

namespace vrc7opl {

// The sound card on Linux: a mixer of sound sources, an OPL chip emulator of the AdPlug
// library first, with the FM volume of a Sound Blaster Pro mixer on it, and a source for each
// other chip that is written (card_sources.h). Plain data and procedures, driven in virtual
// time: the caller applies each write at the sample position it chooses and renders the
// samples between. The real-time backend (card_bus.h) and the offline renderer both drive it.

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

// One source in the card's mix, coupled on each side of its own.
struct MixedSource {
    const CardSourceRow* row = nullptr;  // none: the card's OPL
    std::unique_ptr<CardSource> source;  // a table chip's is made at its first write
    StereoGain gain{1, 1};
    AcCoupling coupling[2];
};

struct EmulatedCard {
    OplCore core = OplCore::Nuked;
    std::span<const CardSourceRow> table;  // the chips a source can be made for
    std::vector<MixedSource> sources;      // the OPL first, then each chip as it is first named
    std::uint8_t fmVolume = mixer::fullVolume;
    float coreLevel = 1;        // brings the core to the default core's level
    std::int64_t position = 0;  // samples at oplNativeRate rendered so far
};

// A card fresh from reset, all chip registers 0, full FM volume; `table` names the chips it
// can make a source for.
EmulatedCard makeEmulatedCard(OplCore core = OplCore::Nuked,
                              std::span<const CardSourceRow> table = cardSources());

// An OPL register write, bank << 8 | register.
void writeOpl(EmulatedCard& card, std::uint16_t reg, std::uint8_t value);
// A mixer write: only the FM volume (0x26) has an effect.
void writeMixer(EmulatedCard& card, std::uint8_t reg, std::uint8_t value);
// A write to `chip`'s source, made now if it is not there yet; dropped for a chip the table
// has no row for.
void writeSource(EmulatedCard& card, SoundChip chip, std::uint16_t reg, std::uint8_t value);
// Mixes `chip`'s source at `gain` from now on, whether it is made yet or not.
void setSourceGain(EmulatedCard& card, SoundChip chip, StereoGain gain);
// Any of the three.
void applyCardWrite(EmulatedCard& card, const CardWrite& write);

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
