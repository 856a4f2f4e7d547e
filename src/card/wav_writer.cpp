#include "card/wav_writer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vrc7opl {

std::variant<std::unique_ptr<WavWriter>, Failure> WavWriter::create(const std::string& path,
                                                                    int rate) {
    auto converter = RateConverter::create(rate);
    if (!converter) return Failure{"unsupported rate " + std::to_string(rate)};
    // Opened here rather than by libsndfile, so that a refusal carries the system's own text.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return Failure{std::strerror(errno)};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        Failure failure{sf_strerror(nullptr)};
        ::close(fd);
        return failure;
    }
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return std::unique_ptr<WavWriter>(new WavWriter(fd, file, std::move(converter)));
}

WavWriter::~WavWriter() { finish(); }

std::optional<Failure> WavWriter::finish() {
    if (finished_) return failure();
    finished_ = true;
    converter_->finish();
    writeConverted();
    if (length_ > framesWritten_) {
        const std::vector<std::int16_t> silence(
            static_cast<std::size_t>(2 * (length_ - framesWritten_)));
        write(silence.data(), length_ - framesWritten_);
    }
    sf_close(file_);
    // The last of the data reaches the disk only now: a full disk can still refuse it.
    if (::close(fd_) != 0 && !failed_.load(std::memory_order_relaxed)) {
        reason_ = std::strerror(errno);
        failed_.store(true, std::memory_order_release);
    }
    return failure();
}

void WavWriter::write(const std::int16_t* stereo, std::int64_t frames) {
    const sf_count_t written = sf_writef_short(file_, stereo, frames);
    framesWritten_ += written;
    if (written != frames && !failed_.load(std::memory_order_relaxed)) {
        reason_ = sf_strerror(file_);
        failed_.store(true, std::memory_order_release);
    }
}

void WavWriter::writeNative(const std::int16_t* stereo, std::size_t frames) {
    converter_->put(stereo, frames);
    writeConverted();
}

void WavWriter::writeConverted() {
    converter_->drainTo([this](const std::int16_t* block, std::size_t frames) {
        auto n = static_cast<sf_count_t>(frames);
        if (length_ >= 0) n = std::min<sf_count_t>(n, length_ - framesWritten_);
        if (n > 0) write(block, n);
    });
}

void WavWriter::sync() { sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0); }

}  // namespace vrc7opl
