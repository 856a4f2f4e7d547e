#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/dump_text.h"
#include "input/input_event.h"
#include "input/input_formats.h"
#include "input/input_reader.h"
#include "platform/failure.h"
#include "platform/file_calls.h"

namespace vrc7opl {

// Reads a register dump front to back in blocks and hands out one event at a time: each write
// is the VRC7's.
class DumpReader final : public InputReader {
  public:
    explicit DumpReader(FileCalls calls = systemFileCalls(),
                        std::size_t maxRecordLength = RecordCutter::maxRecordLength);
    ~DumpReader() override;
    DumpReader(const DumpReader&) = delete;
    DumpReader& operator=(const DumpReader&) = delete;

    // Opens read-only; a failure's message is the failure report's reason text.
    std::optional<Failure> open(const std::string& fileName);
    // Reads the dump open at `fd`, whose first bytes `firstBytes` (at most blockCapacity) have
    // been read already to tell its format, and where the file ended after them; the reader
    // closes it.
    void start(int fd, std::vector<std::uint8_t> firstBytes = {}, bool fileEnded = false);
    NextEventResult nextEvent() override;
    void close() override;

    // Called between block reads; when it returns true, nextEvent returns an interruption.
    void setStopCheck(std::function<bool()> stopCheck);

    // Bytes taken from the file so far (for progress displays).
    std::uint64_t bytesRead() const override;
    // A dump tells nothing of itself: its length is its frames, counted.
    InputDescription description() const override;

    // Bytes asked of the OS per block read.
    static constexpr std::size_t blockCapacity = 64 * 1024;

  private:
    // A block read: nothing when the block is refilled or the file has ended.
    std::optional<NextEventResult> readBlock();
    // The event a record completes: a frame mark, or a register write with the address line
    // before it; nothing for a record that is skipped or waits for its data line.
    std::optional<InputEvent> pairRecord(std::string_view text);

    FileCalls calls_;
    std::function<bool()> stopCheck_;
    int fd_ = -1;
    std::unique_ptr<std::uint8_t[]> block_;
    std::size_t blockLength_ = 0;
    std::size_t blockPosition_ = 0;
    bool fileEnded_ = false;
    RecordCutter cutter_;
    // The register number of an address line still waiting for the record after it.
    std::optional<std::uint8_t> pendingRegister_;
    std::uint64_t bytesRead_ = 0;
};

// The register dump's row of the registry: the format of anything no other row knows.
extern const InputFormatRow dumpFormat;

}  // namespace vrc7opl
