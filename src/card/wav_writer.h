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

#include "card/rate_converter.h"
#include "card/sample_sink.h"
#include "platform/failure.h"

// libsndfile's SNDFILE, without its header.
struct sf_private_tag;

namespace vrc7opl {

// A 16-bit stereo WAV file written as the card renders: takes blocks at oplNativeRate,
// converts them to the file's rate and appends them, so memory stays bounded however long
// the run. The header is brought up to date with every block, so the file on disk is valid
// at any moment, even if the process is killed.
class WavWriter final : public SampleSink {
  public:
    static constexpr int defaultRate = 48000;

    // Creates or truncates `path`; on failure, the system's reason text. `expectedFrames`,
    // when the length is known ahead: a file whose data passes 4 GiB is written as RF64.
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
    // Brings the header up to date (it is after every block anyway); the samples themselves
    // go to the system as they are written.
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
    WavWriter(int fd, ::sf_private_tag* file, std::unique_ptr<RateConverter> converter)
        : fd_(fd), file_(file), converter_(std::move(converter)) {}
    void fail(const std::string& reason);
    void writeConverted();
    void write(const std::int16_t* stereo, std::int64_t frames);

    int fd_;
    ::sf_private_tag* file_;  // null for a stream, which is written as it goes
    std::unique_ptr<RateConverter> converter_;
    std::int64_t framesWritten_ = 0;
    std::int64_t length_ = -1;  // no fixed length
    bool finished_ = false;
    std::string shownName_;
    // The reason is set once, before the flag, so that another thread reads it whole.
    std::string reason_;
    std::atomic<bool> failed_{false};
};

// The libsndfile format of a file of `frames` frames: 16-bit WAV, or RF64 when its data would
// pass 4 GiB, past which the 32-bit sizes of a WAV header wrap (a 6.48 h render would read as
// 16 minutes). A length not known ahead is taken as short.
int wavFileFormat(std::optional<std::int64_t> frames);
// Readies a file that libsndfile opened for writing in that format: its header kept up to
// date after every write, and an RF64 that ends under 4 GiB (a stopped run) written as WAV.
void prepareWavFile(::sf_private_tag* file);

// The 44-byte header of a 16-bit stereo PCM WAV: the sizes of `frames` frames, or 0xFFFFFFFF
// for a stream of unknown length.
std::array<std::uint8_t, 44> wavHeader(int rate, std::optional<std::int64_t> frames);

}  // namespace vrc7opl
