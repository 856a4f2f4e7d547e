#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/file_calls.h"

enum class DumpEventKind { FrameMark, RegisterWrite, TruncatedPair, EndOfInput };

struct DumpEvent {
    DumpEventKind kind = DumpEventKind::EndOfInput;
    std::uint8_t registerNumber = 0;  // RegisterWrite only
    std::uint8_t value = 0;           // RegisterWrite only
    bool operator==(const DumpEvent&) const = default;
};

// A refused block read; `reason` is one of the failure report's reason texts.
struct ReadFailure {
    std::string reason;
};

// The stop check said to stop while the reader was skipping records.
struct ReadInterrupted {};

using NextEventResult = std::variant<DumpEvent, ReadFailure, ReadInterrupted>;

// Decodes a value field of 0, 1 or 2 bytes: first byte x 16 plus last byte, hex digits only.
std::uint8_t parseHexByte(std::string_view field);

// Reads a register dump front to back in blocks and hands out one event at a time.
class DumpReader {
public:
    explicit DumpReader(FileCalls calls = systemFileCalls());
    ~DumpReader();
    DumpReader(const DumpReader&) = delete;
    DumpReader& operator=(const DumpReader&) = delete;

    // Opens read-only. Returns the empty string on success, else the reason text.
    std::string open(const std::string& fileName);
    NextEventResult nextEvent();
    void close();

    // Called between block reads; when it returns true, nextEvent returns ReadInterrupted.
    void setStopCheck(std::function<bool()> stopCheck);

    // Bytes taken from the file so far (for progress displays).
    std::uint64_t bytesRead() const;

private:
    // implementation detail left to the reader's source
};
