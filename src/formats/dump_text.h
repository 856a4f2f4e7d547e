#pragma once

// The register dump's text: records cut from bytes, their kinds and their hex value fields, and
// the lines a writer makes. Pure code over bytes; no I/O.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vrc7opl {

// Decodes a value field of 0, 1 or 2 bytes: first byte x 16 plus last byte, hex digits only
// (upper or lower case); any other byte adds nothing.
std::uint8_t parseHexByte(std::string_view field);

enum class RecordKind { FrameLine, AddressLine, DataLine, Other };

// The kind of a record's text: exactly "frame", or beginning with "9010" or "9030".
RecordKind recordKind(std::string_view text);

// Bytes 7 and 8 of an address or data line's text, as far as the text reaches.
std::string_view valueField(std::string_view text);

// Appends one register write as the dump lines "9010: RR" and "9030: VV", upper-case hex, each
// ended by CR LF.
void appendDumpWrite(std::string& out, std::uint8_t registerNumber, std::uint8_t value);
// Appends the line "frame", ended by CR LF.
void appendDumpFrame(std::string& out);

// Cuts a dump's bytes, handed over in pieces of any size, into record texts. No I/O.
class RecordCutter {
  public:
    // A longer record keeps this many bytes; the rest up to its end is dropped.
    static constexpr std::size_t maxRecordLength = 32766;

    enum class Cut { NeedInput, Record, End };

    // `maxLength` other than maxRecordLength lets tests and the fuzzer reach the cap cheaply.
    explicit RecordCutter(std::size_t maxLength = maxRecordLength);

    // Back to the start of an input.
    void reset();

    // Takes bytes from [next, end) and advances `next`: Record once a record is complete, End
    // at the end of input (a 0x1A byte, which stays unread), NeedInput when the bytes are used
    // up. After End, every call returns End.
    Cut cut(const std::uint8_t*& next, const std::uint8_t* end);
    // No byte follows those handed over: completes the record in progress, else End.
    Cut finish();
    // The last record's text, valid until the next call of cut or finish; it may lie in the
    // bytes last handed to cut, which must stay unchanged until then.
    std::string_view text() const { return text_; }
    // The end of input has been met; no further byte may be read.
    bool ended() const { return ended_; }

  private:
    enum class Phase : std::uint8_t { Between, Unquoted, Quoted };
    // A line end that may still take one more byte after the record is complete.
    enum class Pending : std::uint8_t { None, LfAfterCr, EndAfterQuote };

    Cut cutUnquoted(const std::uint8_t*& next, const std::uint8_t* end);
    Cut cutQuoted(const std::uint8_t*& next, const std::uint8_t* end);
    Cut startUnquoted(const std::uint8_t*& next, const std::uint8_t* end);
    void keep(const std::uint8_t* from, const std::uint8_t* to);
    Cut endUnquoted(std::string_view kept, const std::uint8_t*& next);
    Cut completeUnquoted(std::string_view kept);
    Cut completeQuoted();

    std::size_t maxLength_;
    std::unique_ptr<char[]> kept_;
    std::size_t keptLength_ = 0;
    std::string_view text_;
    Phase phase_ = Phase::Between;
    Pending pending_ = Pending::None;
    bool ended_ = false;
};

}  // namespace vrc7opl
