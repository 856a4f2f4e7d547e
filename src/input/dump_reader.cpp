/*
 * Turns the text of a register dump into events, pulled one at a time through nextEvent. Blocks
 * from the file feed the record cutter, and each record it completes goes to pairRecord, which
 * joins an address line with the record after it. The block position, the cutter and the pending
 * register all persist between calls, so a record or a pair may straddle two blocks. start resets
 * them for every new file.
 */
#include "input/dump_reader.h"

#include <algorithm>
#include <cerrno>

#include "input/failure_modules.h"
#include "input/input_file.h"
#include "platform/open_failure.h"

namespace vrc7opl {

// start keeps at most one block of the first bytes and drops the rest, so a larger first read
// would lose input.
static_assert(firstReadSize <= DumpReader::blockCapacity);

// The test accepts any bytes, so this row must be tried only after the others have declined.
constinit const InputFormatRow dumpFormat{
    registerDumpFormat, 0, [](std::span<const std::uint8_t>) { return true; },
    [](ReaderStart start) -> OpenedReader {
        auto reader = std::make_unique<DumpReader>(std::move(start.files));
        reader->setStopCheck(std::move(start.options.stopCheck));
        reader->start(start.fd, std::move(start.firstBytes), start.fileEnded);
        return reader;
    }};

DumpReader::DumpReader(FileCalls calls, std::size_t maxRecordLength)
    : calls_(std::move(calls)),
      block_(std::make_unique_for_overwrite<std::uint8_t[]>(blockCapacity)),
      cutter_(maxRecordLength) {}

DumpReader::~DumpReader() { close(); }

// On failure the reader stays closed, and nextEvent then reports the end.
std::optional<Failure> DumpReader::open(const std::string& fileName) {
    close();
    auto opened = openInputFile(calls_, fileName);
    if (auto* failure = std::get_if<Failure>(&opened)) return std::move(*failure);
    start(std::get<int>(opened));
    return std::nullopt;
}

// Takes ownership of `fd`, closing any file held before. The bytes already read become the first
// block and count in bytesRead_, as the descriptor stands past them.
void DumpReader::start(int fd, std::vector<std::uint8_t> firstBytes, bool fileEnded) {
    close();
    cutter_.reset();
    pendingRegister_.reset();
    fd_ = fd;
    fileEnded_ = fileEnded;
    blockPosition_ = 0;
    blockLength_ = std::min(firstBytes.size(), blockCapacity);
    std::copy_n(firstBytes.begin(), blockLength_, block_.get());
    bytesRead_ = blockLength_;
}

InputDescription DumpReader::description() const {
    InputDescription description;
    description.format = registerDumpFormat;
    description.chips = {{SoundChip::Vrc7}};
    description.lengthByCounting = true;
    return description;
}

void DumpReader::close() {
    if (fd_ >= 0) calls_.close(fd_);
    // Marks the file as closed, so that a second close, or the destructor after one, does nothing.
    fd_ = -1;
}

void DumpReader::setStopCheck(std::function<bool()> stopCheck) {
    stopCheck_ = std::move(stopCheck);
}

std::uint64_t DumpReader::bytesRead() const { return bytesRead_; }

// Returns nothing both for a full block and at the end of the file; nextEvent tells them apart by
// fileEnded_ on its next turn.
std::optional<NextEventResult> DumpReader::readBlock() {
    for (;;) {
        if (stopCheck_ && stopCheck_()) return Failure::interrupted();
        ssize_t got = calls_.read(fd_, block_.get(), blockCapacity);
        if (got > 0) {
            blockLength_ = static_cast<std::size_t>(got);
            blockPosition_ = 0;
            bytesRead_ += static_cast<std::uint64_t>(got);
            return std::nullopt;
        }
        if (got == 0) {
            fileEnded_ = true;
            return std::nullopt;
        }
        // A signal cut the read short; the stop check decides whether to go on.
        if (errno == EINTR) continue;
        // Saved at once, since building the failure's text may overwrite errno.
        const int error = errno;
        return Failure{std::string(readFailureReason(error)), exit_status::failed, error,
                       bytesRead_, readFailureModule};
    }
}

NextEventResult DumpReader::nextEvent() {
    if (fd_ < 0) return InputEvent::end();
    for (;;) {
        RecordCutter::Cut cut;
        // A cutter that has ended is asked again even with the block used up, so no further block
        // is read for it.
        if (blockPosition_ < blockLength_ || cutter_.ended()) {
            const std::uint8_t* next = block_.get() + blockPosition_;
            cut = cutter_.cut(next, block_.get() + blockLength_);
            blockPosition_ = static_cast<std::size_t>(next - block_.get());
        } else if (fileEnded_) {
            cut = cutter_.finish();
        } else {
            if (auto stopped = readBlock()) return *std::move(stopped);
            continue;
        }
        // The block is used up in mid-record: the next turn refills it, or finishes the record if
        // the file has ended.
        if (cut == RecordCutter::Cut::NeedInput) continue;
        if (cut == RecordCutter::Cut::End) {
            if (!pendingRegister_) return InputEvent::end();
            // Cleared so that the unfinished pair is reported once and a later call gives the
            // plain end.
            pendingRegister_.reset();
            return InputEvent::truncatedPair();
        }
        if (auto event = pairRecord(cutter_.text())) return *event;
    }
}

// Pairs strictly by neighbours. Address, address, data gives no write: the second address is
// dropped as the first one's bad data line, and the data line then has no register waiting. A
// frame line right after an address is lost in the same way.
std::optional<InputEvent> DumpReader::pairRecord(std::string_view text) {
    if (pendingRegister_) {
        // The record after an address line is its data line, whatever else it looks like.
        std::uint8_t registerNumber = *pendingRegister_;
        pendingRegister_.reset();
        if (recordKind(text) != RecordKind::DataLine) return std::nullopt;
        return InputEvent::write(registerNumber, parseHexByte(valueField(text)));
    }
    switch (recordKind(text)) {
        case RecordKind::FrameLine:
            // A frame line is one 1/60 s video frame.
            return InputEvent::frame();
        case RecordKind::AddressLine:
            pendingRegister_ = parseHexByte(valueField(text));
            break;
        // A data line that arrives here has no address before it, so it is skipped like unknown
        // text.
        case RecordKind::DataLine:
        case RecordKind::Other:
            break;
    }
    return std::nullopt;
}

}  // namespace vrc7opl
