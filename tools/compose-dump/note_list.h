#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/failure.h"

namespace vrc7opl {

// A note list: what each VRC7 channel plays, step by step.
//
//   # a comment runs to the end of the line (a # that begins a word)
//   frames-per-step 8                  one step lasts 8 frames (a sixteenth at 112.5 bpm)
//   tail-frames 90                     frames of silence after the last step, for the releases
//   custom 21 01 16 05 F5 F3 45 57     the custom instrument: VRC7 registers 0x00..0x07
//   instruments chip                   tune instruments 1..15 for the VRC7's built-in ones
//                                      (default original: the original player's patches)
//   voice 1 0 2                        channel 1 plays instrument 0 at volume 2 (0 loudest)
//   1: A2:3 A2:3 A3:2 r:2 | E3 G3      channel 1's notes, appended in order: NOTE[:STEPS],
//                                      r[:STEPS] for a rest, | as a bar line (ignored),
//      @5 C4 E4                        @N: the channel's instrument from here on is N
struct NoteEvent {
    std::optional<int> midiNote;  // none: a rest, or an instrument change
    int steps = 1;                // 0 for an instrument change
    std::optional<int> instrument;
};

struct Voice {
    int instrument = 0;
    int volume = 0;
};

// Whose patches set the pitch each instrument sounds at.
enum class Tuning { Original, Chip };

struct NoteList {
    int framesPerStep = 8;
    Tuning tuning = Tuning::Original;
    int tailFrames = 0;
    std::optional<std::array<std::uint8_t, 8>> custom;
    std::map<int, Voice> voices;                     // by channel 0..5
    std::map<int, std::vector<NoteEvent>> channels;  // by channel 0..5
};

// The note list, or what is wrong with it, its message led by the line's number:
// "12: unknown note 'H4'".
std::variant<NoteList, Failure> parseNoteList(std::string_view text);

// "A4" → 69, "C#5" → 73, "Bb2" → 46; nothing when it is no note name.
std::optional<int> midiNoteNumber(std::string_view name);

}  // namespace vrc7opl
