#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "card/rate_converter.h"
#include "card/sample_sink.h"
#include "formats/wav.h"
#include "platform/failure.h"

namespace vrc7opl {

// A 16-bit stereo WAV file written as the card renders: takes blocks at oplNativeRate,
// converts them to the file's rate and appends them in large writes, so memory stays bounded
// however long the run and the system is asked little. The header is brought up to date at
// least once a second of samples, so the file on disk is a valid WAV at any moment, even if the
// process is killed (it then ends up to a second early).
class WavWriter final : public SampleSink {
  public:
    static constexpr int defaultRate = 48000;

    // Creates or truncates `path`; on failure, the system's reason text. `expectedFrames`, when
    // the length is known ahead: a short file gets the plain 44-byte header; a long one, or one
    // whose length is not known, keeps room to become an RF64 when its data pass 4 GiB (see
    // formats/wav.h).
    static std::variant<std::unique_ptr<WavWriter>, Failure> create(
        const std::string& path, int rate = defaultRate,
        std::optional<std::int64_t> expectedFrames = std::nullopt);
    // A WAV on `fd`, which cannot be rewound (a pipe, stdout): the header goes first, with
    // `frames` as its length when that is known in advance (setLength must then end the file
    // at just that length), else in the streaming form whose sizes are 0xFFFFFFFF. `fd` is
    // left open.
    static std::variant<std::unique_ptr<WavWriter>, Failure> createStream(
        int fd, int rate, std::optional<std::int64_t> frames);
    // Finishes the conversion and closes the file, if finish() has not.
    ~WavWriter() override;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    void writeNative(const std::int16_t* stereo, std::size_t frames) override;
    // Hands the samples held back to the system and brings the header up to date.
    void sync();
    std::int64_t framesWritten() const { return framesWritten_; }
    // Ends the file at exactly `frames` frames: what the conversion yields beyond is dropped,
    // and silence fills up to it when the file closes.
    void setLength(std::int64_t frames) { length_ = frames; }
    // The file's name as the failure is to show it ("writing 'NAME' failed: REASON"); without
    // one, the failure is the reason alone, for a caller that words it itself.
    void setShownName(std::string name) { shownName_ = std::move(name); }
    // Finishes the conversion and closes the file; returns failure(). After a failed write the
    // file is cut to the whole frames it holds and its header says so.
    std::optional<Failure> finish();
    // Why samples could not be written (the disk is full, say); empty while all is well.
    // Safe to ask from another thread than the writing one.
    std::optional<Failure> failure() const {
        if (!failed_.load(std::memory_order_acquire)) return std::nullopt;
        return Failure{reason_};
    }

  private:
    // Samples go to the system in writes of this many frames (64 KiB): one write per block the
    // card renders cost the renderer as much system time as its whole rate conversion.
    static constexpr std::size_t heldFrames = 16384;

    // `layout`: a file's header, rewritten as it grows; none for a stream.
    WavWriter(int fd, int rate, std::optional<WavLayout> layout,
              std::unique_ptr<RateConverter> converter)
        : fd_(fd), rate_(rate), layout_(layout), converter_(std::move(converter)) {
        held_.reserve(2 * heldFrames);
    }
    void fail(const std::string& reason);
    void writeConverted();
    void write(const std::int16_t* stereo, std::int64_t frames);
    // The samples held back, to the system.
    void flushHeld();
    void updateHeader();
    // After a refused write: the file cut to the whole frames it holds, the header saying so.
    void fitHeaderToFile();

    int fd_;
    int rate_;
    std::optional<WavLayout> layout_;
    std::unique_ptr<RateConverter> converter_;
    std::vector<std::int16_t> held_;
    std::int64_t framesWritten_ = 0;  // taken, held back or not
    std::int64_t framesOnDisk_ = 0;
    std::int64_t framesInHeader_ = 0;
    std::int64_t length_ = -1;  // no fixed length
    bool finished_ = false;
    std::string shownName_;
    // The reason is set once, before the flag, so that another thread reads it whole.
    std::string reason_;
    std::atomic<bool> failed_{false};
};

}  // namespace vrc7opl
