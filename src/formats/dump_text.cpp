/*
 * Turns dump bytes into record texts and reads or writes the fields in them. The cutter is a state
 * machine that can stop at any byte: the phase, the pending line end and the bytes kept so far
 * carry over from one call of cut to the next. A record that lies whole in one piece is viewed in
 * place; one split between pieces, quoted or holding a NUL is gathered in the cutter's own buffer.
 * The caller repeats cut until it needs input, hands over the next piece, and calls finish after
 * the last.
 */
#include "formats/dump_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vrc7opl {

namespace {
constexpr std::uint8_t kEndOfFile = 0x1A;  // Ctrl-Z: the input ends here

// The first of the given bytes in [next, end), or end. Records are short, so the search
// looks at 16 bytes at a time where it can rather than looping byte by byte.
template <std::uint8_t... Stops>
const std::uint8_t* findStop(const std::uint8_t* next, const std::uint8_t* end) {
#if defined(__SSE2__)
    // Whole blocks only, so nothing is read at or past `end`; the loop below takes the last 15
    // bytes or fewer.
    for (; end - next >= 16; next += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
        __m128i hits = _mm_setzero_si128();
        ((hits =
              _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(Stops))))),
         ...);
        if (int mask = _mm_movemask_epi8(hits)) {
            // Bit 0 of the mask is the byte at the lowest address, so the lowest set bit is the
            // first stop.
            return next + __builtin_ctz(static_cast<unsigned>(mask));
        }
    }
#endif
    for (; next != end; ++next) {
        if (((*next == Stops) || ...)) return next;
    }
    return end;
}

// What ends the copying of a run of bytes into a record.
const std::uint8_t* findUnquotedStop(const std::uint8_t* next, const std::uint8_t* end) {
    return findStop<'\r', '\n', ',', '\0', kEndOfFile>(next, end);
}
// Commas and line ends are not stops here: inside quotes they are part of the text.
const std::uint8_t* findQuotedStop(const std::uint8_t* next, const std::uint8_t* end) {
    return findStop<'"', '\0', kEndOfFile>(next, end);
}

// Digit values, or -1 for a byte that adds nothing to a value field.
constexpr std::array<std::int8_t, 256> kHexDigits = [] {
    std::array<std::int8_t, 256> digits{};
    digits.fill(-1);
    for (int d = 0; d < 10; ++d) digits['0' + d] = static_cast<std::int8_t>(d);
    for (int d = 0; d < 6; ++d) {
        digits['A' + d] = static_cast<std::int8_t>(10 + d);
        digits['a' + d] = static_cast<std::int8_t>(10 + d);
    }
    return digits;
}();

}  // namespace

void appendDumpWrite(std::string& out, std::uint8_t registerNumber, std::uint8_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto appendLine = [&out](std::string_view head, std::uint8_t byte) {
        out += head;
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
        out += "\r\n";
    };
    appendLine("9010: ", registerNumber);
    appendLine("9030: ", value);
}

void appendDumpFrame(std::string& out) { out += "frame\r\n"; }

// A field of one byte is both first and last, so its digit counts twice: "7" gives 0x77. "G5"
// gives 5, as the G adds nothing.
std::uint8_t parseHexByte(std::string_view field) {
    if (field.empty()) return 0;
    int high = kHexDigits[static_cast<unsigned char>(field.front())];
    int low = kHexDigits[static_cast<unsigned char>(field.back())];
    return static_cast<std::uint8_t>((high < 0 ? 0 : high * 16) + (low < 0 ? 0 : low));
}

RecordKind recordKind(std::string_view text) {
    if (text == "frame") return RecordKind::FrameLine;
    if (text.starts_with("9010")) return RecordKind::AddressLine;
    if (text.starts_with("9030")) return RecordKind::DataLine;
    return RecordKind::Other;
}

// Skips the six characters of a head such as "9010: ", whatever they are: "9010: 2A" gives "2A". A
// text of six or fewer gives an empty field, which parseHexByte reads as 0.
std::string_view valueField(std::string_view text) {
    return text.size() > 6 ? text.substr(6, 2) : std::string_view{};
}

RecordCutter::RecordCutter(std::size_t maxLength)
    : maxLength_(maxLength), kept_(std::make_unique_for_overwrite<char[]>(maxLength)) {}

// Keeps the buffer for the next input. Clearing ended_ is what lets cut read again after End.
void RecordCutter::reset() {
    keptLength_ = 0;
    text_ = {};
    phase_ = Phase::Between;
    pending_ = Pending::None;
    ended_ = false;
}

// Bytes beyond the cap are dropped here while the callers go on advancing, so an overlong record
// still ends at its own stop and the next one starts in the right place.
void RecordCutter::keep(const std::uint8_t* from, const std::uint8_t* to) {
    std::size_t room = maxLength_ - keptLength_;
    std::size_t length = static_cast<std::size_t>(to - from);
    if (length > room) length = room;
    std::memcpy(kept_.get() + keptLength_, from, length);
    keptLength_ += length;
}

// Shared by both ways of gathering, so `text` may point into the buffer or into the caller's
// bytes. Only blanks are trimmed at the end, not tabs.
RecordCutter::Cut RecordCutter::completeUnquoted(std::string_view text) {
    phase_ = Phase::Between;
    if (!text.empty() && text.front() == '"') {
        // A quote after the leading blanks: the text runs to the next quote, untrimmed.
        text.remove_prefix(1);
        // Without a closing quote, find gives npos and the whole rest is taken.
        text = text.substr(0, text.find('"'));
    } else {
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    }
    text_ = text;
    return Cut::Record;
}

RecordCutter::Cut RecordCutter::completeQuoted() {
    phase_ = Phase::Between;
    text_ = std::string_view(kept_.get(), keptLength_);
    return Cut::Record;
}

// Needs `next` on a stop byte, not at the end of the input.
RecordCutter::Cut RecordCutter::endUnquoted(std::string_view kept, const std::uint8_t*& next) {
    std::uint8_t stop = *next;
    if (stop == kEndOfFile) {
        ended_ = true;  // and the byte stays unread
    } else {
        ++next;  // CR, LF or comma
        // The LF of a CR LF may come only with the next piece, so it is left for the next cut to
        // swallow.
        if (stop == '\r') pending_ = Pending::LfAfterCr;
    }
    return completeUnquoted(kept);
}

RecordCutter::Cut RecordCutter::cutUnquoted(const std::uint8_t*& next, const std::uint8_t* end) {
    while (next != end) {
        // Still true after a piece of nothing but blanks, so leading blanks are skipped even when
        // they are spread over several pieces.
        if (keptLength_ == 0) {
            // Leading blanks are never kept, so they do not count against the length cap.
            while (next != end && (*next == ' ' || *next == '\t')) ++next;
        }
        const std::uint8_t* run = next;
        next = findUnquotedStop(next, end);
        keep(run, next);
        if (next == end) break;
        // A NUL is left out and the record goes on: "a", NUL, "b" reads as "ab".
        if (*next == '\0') {
            ++next;
            continue;
        }
        return endUnquoted(std::string_view(kept_.get(), keptLength_), next);
    }
    return Cut::NeedInput;
}

RecordCutter::Cut RecordCutter::cutQuoted(const std::uint8_t*& next, const std::uint8_t* end) {
    while (next != end) {
        const std::uint8_t* run = next;
        next = findQuotedStop(next, end);
        keep(run, next);
        if (next == end) break;
        std::uint8_t stop = *next;
        if (stop == '\0') {
            ++next;
            continue;
        }
        if (stop == kEndOfFile) {
            // The end of input closes an open quote too. The record is returned now, and End
            // follows on the next call.
            ended_ = true;
            return completeQuoted();
        }
        ++next;  // the closing quote
        // Whatever separator follows the quote belongs to this record. Left unmarked, the comma in
        // "a",b would be cut as an empty record of its own.
        pending_ = Pending::EndAfterQuote;
        return completeQuoted();
    }
    return Cut::NeedInput;
}

RecordCutter::Cut RecordCutter::cut(const std::uint8_t*& next, const std::uint8_t* end) {
    if (phase_ == Phase::Unquoted) return cutUnquoted(next, end);
    if (phase_ == Phase::Quoted) return cutQuoted(next, end);
    // Between records: settle the last record's line end, then the end-of-input test.
    for (;;) {
        if (ended_) return Cut::End;
        if (next == end) return Cut::NeedInput;
        std::uint8_t b = *next;
        // Takes one LF at most; any other byte stays unread and is looked at afresh.
        if (pending_ == Pending::LfAfterCr) {
            pending_ = Pending::None;
            if (b == '\n') ++next;
            continue;
        }
        // Blanks fall through to the skip below with the mark still set, so a separator is found
        // behind them as well. A byte that is no separator starts the next record.
        if (pending_ == Pending::EndAfterQuote && b != ' ') {
            pending_ = Pending::None;
            if (b == ',' || b == '\n') {
                ++next;
            } else if (b == '\r') {
                ++next;
                pending_ = Pending::LfAfterCr;
            }
            continue;
        }
        if (b == ' ') {
            ++next;
            continue;
        }
        if (b == kEndOfFile) {
            ended_ = true;
            return Cut::End;
        }
        // Cleared only as a new record starts, since the last text may have been lying in the
        // buffer until now.
        keptLength_ = 0;
        if (b == '"') {
            ++next;
            phase_ = Phase::Quoted;
            return cutQuoted(next, end);
        }
        return startUnquoted(next, end);
    }
}

RecordCutter::Cut RecordCutter::startUnquoted(const std::uint8_t*& next, const std::uint8_t* end) {
    phase_ = Phase::Unquoted;
    // Most records lie whole in the bytes at hand and hold no NUL: view them in place.
    const std::uint8_t* start = next;
    while (start != end && (*start == ' ' || *start == '\t')) ++start;
    const std::uint8_t* stop = findUnquotedStop(start, end);
    next = stop;
    // On this path nothing is copied, so the cap that keep applies has to be applied to the view
    // by hand.
    if (stop != end && *stop != '\0') {
        std::size_t length = std::min(static_cast<std::size_t>(stop - start), maxLength_);
        return endUnquoted(std::string_view(reinterpret_cast<const char*>(start), length), next);
    }
    // Input ran out or a NUL was met: what was seen so far goes to the buffer and cutUnquoted
    // carries on from the stop.
    keep(start, stop);
    return cutUnquoted(next, end);
}

// Completes from the buffer alone, which works because cut puts an unfinished record there before
// it asks for input. A separator at the very end starts no further record, so "a," yields just
// one.
RecordCutter::Cut RecordCutter::finish() {
    bool inRecord = phase_ != Phase::Between;
    bool quoted = phase_ == Phase::Quoted;
    ended_ = true;
    if (!inRecord) return Cut::End;
    return quoted ? completeQuoted() : completeUnquoted(std::string_view(kept_.get(), keptLength_));
}

}  // namespace vrc7opl
