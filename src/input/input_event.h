#pragma once

#include <cstdint>
#include <variant>

#include "hardware/sound_chip.h"
#include "platform/failure.h"
#include "platform/music_time.h"

namespace vrc7opl {

// What a reader hands to the playback core: a register write of a chip the file holds, a wait of an
// exact length (a dump's frame is 1/60 s), an address without its data at the end of a dump, or the
// end. An NSF's wait up to a play tick says so: a dump made from it has a frame there.
enum class InputEventKind { Write, Wait, TruncatedPair, End };

struct InputEvent {
    InputEventKind kind = InputEventKind::End;
    std::uint8_t registerNumber = 0;  // Write only
    std::uint8_t value = 0;           // Write only
    Ticks length = 0;                 // Wait only
    bool playTick = false;            // Wait only: it ends at an NSF's play tick
    // Write only: the chip written, which the reader tells once from the file.
    SoundChip chip = SoundChip::Vrc7;
    // Write only: the reader's own set-up of the chip, which every file gets (an NSF player's
    // writes before INIT): played, but no write of the music's.
    bool setUp = false;
    bool operator==(const InputEvent&) const = default;

    static constexpr InputEvent write(std::uint8_t reg, std::uint8_t value,
                                      SoundChip chip = SoundChip::Vrc7) {
        return {InputEventKind::Write, reg, value, 0, false, chip};
    }
    static constexpr InputEvent wait(Ticks length) { return {InputEventKind::Wait, 0, 0, length}; }
    static constexpr InputEvent tickWait(Ticks length) {
        return {InputEventKind::Wait, 0, 0, length, true};
    }
    static constexpr InputEvent frame() { return wait(ticksPerFrame); }
    static constexpr InputEvent truncatedPair() { return {InputEventKind::TruncatedPair}; }
    static constexpr InputEvent end() { return {InputEventKind::End}; }
};

// The next event, or why there is none: a refused read or a bad file (whose message is the
// failure report's reason text), or a stop signal (Failure::Kind::Interrupted).
using NextEventResult = std::variant<InputEvent, Failure>;

inline bool isInterrupted(const NextEventResult& result) {
    const auto* failure = std::get_if<Failure>(&result);
    return failure != nullptr && failure->isInterrupted();
}

}  // namespace vrc7opl
