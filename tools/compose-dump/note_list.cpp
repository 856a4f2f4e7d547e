/*
 * Reads the note list's text in one pass: each line loses its comment, is split into words and is
 * told by its first word. Settings replace the value they name, while channel lines append events,
 * so a channel's music may be spread over many lines. A voice line must stand before its channel's
 * first notes. The first line that does not fit ends the parse with a Failure, and nothing of the
 * list is returned.
 */
#include "note_list.h"

#include <charconv>
#include <sstream>

namespace vrc7opl {

namespace {
constexpr int lowestVrc7Channel = 0;
constexpr int highestVrc7Channel = 5;

// The number must fill the whole text: "8x", an empty word, a leading + and a value too large for
// an int all give nothing. A minus sign is accepted, so the range is the caller's to check. In
// base 16 a 0x prefix is refused, as parsing stops at the x.
std::optional<int> wholeNumber(std::string_view text, int base = 10) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return {};
    return value;
}

// Splits at any white space, which includes the carriage return of a CR LF line.
std::vector<std::string> words(std::string_view line) {
    std::istringstream in{std::string(line)};
    std::vector<std::string> list;
    for (std::string word; in >> word;) list.push_back(word);
    return list;
}

// A comment begins with a # at the start of a word; the # of a sharp (G#4) is no comment.
std::string_view withoutComment(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    return line;
}

std::optional<int> channelNumber(std::string_view text) {
    auto channel = wholeNumber(text);
    if (!channel || *channel < lowestVrc7Channel || *channel > highestVrc7Channel) return {};
    return channel;
}
}  // namespace

std::optional<int> midiNoteNumber(std::string_view name) {
    // Semitones above C, indexed by the letter's distance from A, because octave numbers change at
    // C and not at A.
    constexpr int semitoneOf[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.empty() || name[0] < 'A' || name[0] > 'G') return {};
    int semitone = semitoneOf[name[0] - 'A'];
    name.remove_prefix(1);
    // One accidental at most: after "C#" the rest must be the octave, so "C##4" fails as a number.
    if (!name.empty() && (name[0] == '#' || name[0] == 'b')) {
        semitone += name[0] == '#' ? 1 : -1;
        name.remove_prefix(1);
    }
    const auto octave = wholeNumber(name);
    if (!octave || *octave < 0 || *octave > 8) return {};
    // MIDI note 0 is the C of octave -1, hence the + 1: A4 is 5 x 12 + 9 = 69. An accidental may
    // cross the octave: Cb4 is 60 - 1 = 59, the same as B3.
    return (*octave + 1) * 12 + semitone;
}

std::variant<NoteList, Failure> parseNoteList(std::string_view text) {
    NoteList list;
    int lineNumber = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so messages give the line as an
        // editor shows it.
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line end takes all that is left, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = withoutComment(line);
        const std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        const auto fail = [&](std::string message) {
            return Failure{std::to_string(lineNumber) + ": " + message};
        };

        if (w[0] == "frames-per-step" || w[0] == "tail-frames") {
            const auto value = w.size() == 2 ? wholeNumber(w[1]) : std::nullopt;
            if (!value || *value < 0 || *value > 600) return fail("expected " + w[0] + " N");
            (w[0] == "tail-frames" ? list.tailFrames : list.framesPerStep) = *value;
            // The check above lets 0 through for both settings, as a tail may be empty. A step of
            // 0 frames would put all notes in frame 0.
            if (list.framesPerStep < 1) return fail("frames-per-step must be at least 1");
        } else if (w[0] == "custom") {
            if (w.size() != 9) return fail("custom takes eight hex bytes");
            std::array<std::uint8_t, 8> bytes{};
            for (int i = 0; i < 8; ++i) {
                const auto byte = wholeNumber(w[i + 1], 16);
                if (!byte || *byte > 0xFF) return fail("bad custom byte '" + w[i + 1] + "'");
                bytes[i] = static_cast<std::uint8_t>(*byte);
            }
            list.custom = bytes;
        } else if (w[0] == "instruments") {
            if (w.size() != 2 || (w[1] != "chip" && w[1] != "original"))
                return fail("expected instruments chip or instruments original");
            list.tuning = w[1] == "chip" ? Tuning::Chip : Tuning::Original;
        } else if (w[0] == "voice") {
            if (w.size() != 4) return fail("expected voice CHANNEL INSTRUMENT VOLUME");
            const auto channel = channelNumber(w[1]);
            const auto instrument = wholeNumber(w[2]);
            const auto volume = wholeNumber(w[3]);
            if (!channel) return fail("channel must be 0 to 5");
            if (!instrument || *instrument < 0 || *instrument > 15)
                return fail("instrument must be 0 to 15");
            if (!volume || *volume < 0 || *volume > 15) return fail("volume must be 0 to 15");
            // A second voice line for a channel replaces the first, and for the whole piece: the
            // composer looks the voice up once per channel. A change midway is made with @N.
            list.voices[*channel] = Voice{*instrument, *volume};
        } else if (w[0].size() >= 2 && w[0].back() == ':') {
            const auto channel = channelNumber(std::string_view(w[0]).substr(0, w[0].size() - 1));
            if (!channel) return fail("channel must be 0 to 5");
            // Keeps the rule composeDump's lookup relies on: no channel has events without a
            // voice.
            if (!list.voices.contains(*channel)) return fail("channel without a voice line");
            auto& events = list.channels[*channel];
            for (std::size_t i = 1; i < w.size(); ++i) {
                if (w[i] == "|") continue;
                const std::string_view token = w[i];
                if (token.starts_with('@')) {
                    const auto instrument = wholeNumber(token.substr(1));
                    if (!instrument || *instrument < 0 || *instrument > 15)
                        return fail("instrument must be 0 to 15 in '" + w[i] + "'");
                    // Length 0, so the change takes no time and applies from the next note on. It
                    // stays in force on the channel's later lines too.
                    events.push_back(NoteEvent{{}, 0, instrument});
                    continue;
                }
                const std::size_t colon = token.find(':');
                NoteEvent event;
                if (colon != std::string_view::npos) {
                    const auto steps = wholeNumber(token.substr(colon + 1));
                    // At least 1 step, which leaves length 0 to instrument changes.
                    if (!steps || *steps < 1 || *steps > 1024)
                        return fail("bad length in '" + w[i] + "'");
                    event.steps = *steps;
                }
                // Without a colon this is the whole token, and the length stays at the default of
                // 1 step.
                const std::string_view name = token.substr(0, colon);
                // A rest keeps midiNote empty: the composer writes nothing for it but moves on by
                // its steps.
                if (name != "r") {
                    event.midiNote = midiNoteNumber(name);
                    if (!event.midiNote) return fail("unknown note '" + std::string(name) + "'");
                }
                events.push_back(event);
            }
        } else {
            return fail("unknown line '" + w[0] + "'");
        }
    }
    return list;
}

}  // namespace vrc7opl
