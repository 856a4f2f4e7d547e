/*
 * Turns rendered stereo samples into WAV output, either in a file it opens itself or on a
 * descriptor handed to it. Native frames pass through the rate converter, are capped at the
 * requested length if there is one, gather in held_ and go out in large writes. A file's header is
 * rewritten as data lands, so an interrupted recording stays readable; a stream's header is
 * written once, up front. The first failure sticks: later samples are still accepted but dropped,
 * and finish() reports it.
 */
#include "card/wav_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/create_for_writing.h"
#include "platform/write_all.h"

namespace vrc7opl {

std::variant<std::unique_ptr<WavWriter>, Failure> WavWriter::create(
    const std::string& path, int rate, std::optional<std::int64_t> expectedFrames) {
    // Made before the file is opened, so an unsupported rate leaves the path untouched.
    auto converter = RateConverter::create(rate);
    if (!converter) return Failure{"unsupported rate " + std::to_string(rate)};
    auto opened = createForWriting(path);
    if (auto* failure = std::get_if<Failure>(&opened)) return *failure;
    const int fd = std::get<int>(opened);
    // The layout is fixed here and reused for each later header rewrite. A negative expected count
    // is treated as unknown.
    const WavLayout layout =
        wavLayoutFor(expectedFrames && *expectedFrames >= 0
                         ? std::optional(static_cast<std::uint64_t>(*expectedFrames))
                         : std::nullopt);
    const auto header = wavFileHeader(layout, rate, 0);
    if (!writeAll(fd, header.data(), header.size())) {
        // The reason is copied before close(), which may change errno.
        Failure failure{std::strerror(errno)};
        ::close(fd);
        return failure;
    }
    return std::unique_ptr<WavWriter>(new WavWriter(fd, rate, layout, std::move(converter)));
}

std::variant<std::unique_ptr<WavWriter>, Failure> WavWriter::createStream(
    int fd, int rate, std::optional<std::int64_t> frames) {
    auto converter = RateConverter::create(rate);
    if (!converter) return Failure{"unsupported rate " + std::to_string(rate)};
    const auto header = wavHeader(rate, frames);
    if (!writeAll(fd, header.data(), header.size())) return Failure{std::strerror(errno)};
    // Having no layout marks a stream: its header is not rewritten and its descriptor not closed.
    return std::unique_ptr<WavWriter>(new WavWriter(fd, rate, std::nullopt, std::move(converter)));
}

WavWriter::~WavWriter() { finish(); }

void WavWriter::fail(const std::string& reason) {
    if (failed_.load(std::memory_order_relaxed)) return;
    // Stored before the flag's release store, so a thread that sees the flag with an acquire load
    // also sees the whole text.
    reason_ = shownName_.empty() ? reason : "writing '" + shownName_ + "' failed: " + reason;
    failed_.store(true, std::memory_order_release);
}

std::optional<Failure> WavWriter::finish() {
    if (finished_) return failure();
    // Set first, so the destructor's call after an explicit finish() neither pads nor closes
    // again.
    finished_ = true;
    converter_->finish();
    writeConverted();
    // Pads a short recording with silence, after the converter's tail is out: length_ 1000 with
    // 990 written adds 10 frames, 20 samples.
    if (length_ > framesWritten_) {
        const std::vector<std::int16_t> silence(
            static_cast<std::size_t>(2 * (length_ - framesWritten_)));
        write(silence.data(), length_ - framesWritten_);
    }
    flushHeld();
    if (!layout_) return failure();  // a stream's descriptor is its owner's
    if (failed_.load(std::memory_order_relaxed))
        fitHeaderToFile();
    else
        updateHeader();
    // The last of the data reaches the disk only now: a full disk can still refuse it.
    if (::close(fd_) != 0) fail(std::strerror(errno));
    return failure();
}

void WavWriter::write(const std::int16_t* stereo, std::int64_t frames) {
    static_assert(std::endian::native == std::endian::little, "WAV samples are little-endian");
    framesWritten_ += frames;
    while (frames > 0) {
        // A full buffer is flushed at once and cleared even after a failure, so there is room on
        // each pass and the loop ends.
        const auto room = static_cast<std::int64_t>(heldFrames - held_.size() / 2);
        const std::int64_t taken = std::min(frames, room);
        held_.insert(held_.end(), stereo, stereo + 2 * taken);
        stereo += 2 * taken;
        frames -= taken;
        if (held_.size() >= 2 * heldFrames) flushHeld();
    }
}

void WavWriter::flushHeld() {
    if (held_.empty()) return;
    if (!failed_.load(std::memory_order_relaxed)) {
        if (writeAll(fd_, held_.data(), held_.size() * sizeof(std::int16_t)))
            framesOnDisk_ += static_cast<std::int64_t>(held_.size() / 2);
        else
            fail(std::strerror(errno));
    }
    held_.clear();
    // A second of samples at most is past what the header tells.
    if (layout_ && framesOnDisk_ - framesInHeader_ >= rate_) updateHeader();
}

void WavWriter::updateHeader() {
    if (!layout_ || failed_.load(std::memory_order_relaxed)) return;
    const auto header = wavFileHeader(*layout_, rate_, static_cast<std::uint64_t>(framesOnDisk_));
    // pwrite leaves the file offset alone, so the next samples still append at the end.
    if (::pwrite(fd_, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
        fail(std::strerror(errno));
    framesInHeader_ = framesOnDisk_;
}

// After a write the disk refused, the header tells what was asked, not what is there: the file
// is cut to the whole frames it holds, and the header says just that. The header overwrites
// bytes already on the disk, which a full disk still allows.
void WavWriter::fitHeaderToFile() {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return;
    const auto start = static_cast<off_t>(wavHeaderSize(*layout_));
    // Division drops a partial frame: at 4 bytes a frame, 10 bytes of data count as 2 frames.
    const off_t held = info.st_size > start ? (info.st_size - start) / wavBytesPerFrame : 0;
    if (::ftruncate(fd_, start + held * wavBytesPerFrame) != 0) return;
    const auto header = wavFileHeader(*layout_, rate_, static_cast<std::uint64_t>(held));
    [[maybe_unused]] const ssize_t ignored = ::pwrite(fd_, header.data(), header.size(), 0);
}

void WavWriter::writeNative(const std::int16_t* stereo, std::size_t frames) {
    converter_->put(stereo, frames);
    writeConverted();
}

void WavWriter::writeConverted() {
    converter_->drainTo([this](const std::int16_t* block, std::size_t frames) {
        auto n = static_cast<std::int64_t>(frames);
        // A negative length_ means no limit. With length_ 1000 and 900 written, a block of 1024
        // gives 100 frames; the excess is drained and discarded.
        if (length_ >= 0) n = std::min<std::int64_t>(n, length_ - framesWritten_);
        if (n > 0) write(block, n);
    });
}

void WavWriter::sync() {
    // Flushed first, because the header counts only frames already written out.
    flushHeld();
    updateHeader();
}

}  // namespace vrc7opl
