#include "card/wav_writer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/create_for_writing.h"

namespace vrc7opl {

namespace {
// The most frames whose sizes a WAV header holds: the RIFF size counts 36 header bytes too.
constexpr std::int64_t mostWavFrames = (0xFFFFFFFFLL - 36) / 4;
}  // namespace

int wavFileFormat(std::optional<std::int64_t> frames) {
    const bool past4GiB = frames && *frames > mostWavFrames;
    return (past4GiB ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
}

void prepareWavFile(SNDFILE* file) {
    SF_INFO info{};
    sf_command(file, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64)
        sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
}

std::variant<std::unique_ptr<WavWriter>, Failure> WavWriter::create(
    const std::string& path, int rate, std::optional<std::int64_t> expectedFrames) {
    auto converter = RateConverter::create(rate);
    if (!converter) return Failure{"unsupported rate " + std::to_string(rate)};
    // Opened here rather than by libsndfile, so that a refusal carries the system's own text.
    auto opened = createForWriting(path);
    if (auto* failure = std::get_if<Failure>(&opened)) return *failure;
    int fd = std::get<int>(opened);
    // A file is reopened read-write, so that its header can be fitted to it when it is cut short.
    // (A FIFO opened read-write would not wait for its reader.)
    struct stat written {};
    if (::fstat(fd, &written) == 0 && S_ISREG(written.st_mode)) {
        const int both = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct stat reopened {};
        if (both >= 0 && ::fstat(both, &reopened) == 0 && reopened.st_ino == written.st_ino &&
            reopened.st_dev == written.st_dev) {
            ::close(fd);
            fd = both;
        } else if (both >= 0) {
            ::close(both);
        }
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = wavFileFormat(expectedFrames);
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        Failure failure{sf_strerror(nullptr)};
        ::close(fd);
        return failure;
    }
    prepareWavFile(file);
    return std::unique_ptr<WavWriter>(new WavWriter(fd, file, std::move(converter)));
}

std::array<std::uint8_t, 44> wavHeader(int rate, std::optional<std::int64_t> frames) {
    constexpr std::uint32_t unknown = 0xFFFFFFFF;
    constexpr std::uint32_t bytesPerFrame = 4;
    const bool fits = frames && *frames >= 0 && *frames <= (unknown - 36) / bytesPerFrame;
    const std::uint32_t data = fits ? static_cast<std::uint32_t>(*frames) * bytesPerFrame : unknown;
    const std::uint32_t riff = fits ? data + 36 : unknown;
    std::array<std::uint8_t, 44> header{};
    std::size_t at = 0;
    const auto text = [&](const char* four) {
        std::memcpy(header.data() + at, four, 4);
        at += 4;
    };
    const auto little = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) header[at++] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    text("RIFF");
    little(riff, 4);
    text("WAVE");
    text("fmt ");
    little(16, 4);  // the format chunk's size
    little(1, 2);   // PCM
    little(2, 2);   // channels
    little(static_cast<std::uint32_t>(rate), 4);
    little(static_cast<std::uint32_t>(rate) * bytesPerFrame, 4);
    little(bytesPerFrame, 2);
    little(16, 2);  // bits per sample
    text("data");
    little(data, 4);
    return header;
}

namespace {
// False and errno when the bytes could not all be written.
bool writeAll(int fd, const void* bytes, std::size_t size) {
    const auto* next = static_cast<const std::uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t done = ::write(fd, next, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        next += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}
}  // namespace

namespace {
std::uint32_t readLe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool writeLe32At(int fd, std::uint32_t value, off_t at) {
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return ::pwrite(fd, bytes, sizeof bytes, at) == static_cast<ssize_t>(sizeof bytes);
}

// After a write the disk refused, the header claims what was asked, not what is there: the
// file is cut to the whole frames it holds, and the RIFF and data sizes say just that. Both
// sizes overwrite bytes already on the disk, which a full disk still allows.
void fitHeaderToFile(int fd) {
    constexpr off_t bytesPerFrame = 4;
    struct stat info {};
    std::uint8_t head[512];
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    if (::fstat(fd, &info) != 0 || got < 12 || std::memcmp(head, "RIFF", 4) != 0) return;
    std::size_t at = 12;
    while (at + 8 <= static_cast<std::size_t>(got)) {
        const std::uint32_t size = readLe32(head + at + 4);
        if (std::memcmp(head + at, "data", 4) == 0) {
            const auto dataStart = static_cast<off_t>(at + 8);
            const off_t held =
                info.st_size > dataStart
                    ? std::min<off_t>((info.st_size - dataStart) / bytesPerFrame * bytesPerFrame,
                                      0xFFFFFFF0 - dataStart)
                    : 0;
            if (::ftruncate(fd, dataStart + held) != 0) return;
            writeLe32At(fd, static_cast<std::uint32_t>(dataStart + held - 8), 4);
            writeLe32At(fd, static_cast<std::uint32_t>(held), static_cast<off_t>(at + 4));
            return;
        }
        at += 8 + size + (size & 1);
    }
}
}  // namespace

std::variant<std::unique_ptr<WavWriter>, Failure> WavWriter::createStream(
    int fd, int rate, std::optional<std::int64_t> frames) {
    auto converter = RateConverter::create(rate);
    if (!converter) return Failure{"unsupported rate " + std::to_string(rate)};
    const auto header = wavHeader(rate, frames);
    if (!writeAll(fd, header.data(), header.size())) return Failure{std::strerror(errno)};
    return std::unique_ptr<WavWriter>(new WavWriter(fd, nullptr, std::move(converter)));
}

WavWriter::~WavWriter() { finish(); }

void WavWriter::fail(const std::string& reason) {
    if (failed_.load(std::memory_order_relaxed)) return;
    reason_ = shownName_.empty() ? reason : "writing '" + shownName_ + "' failed: " + reason;
    failed_.store(true, std::memory_order_release);
}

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
    if (!file_) return failure();  // a stream's descriptor is its owner's
    sf_close(file_);
    if (failed_.load(std::memory_order_relaxed)) fitHeaderToFile(fd_);
    // The last of the data reaches the disk only now: a full disk can still refuse it.
    if (::close(fd_) != 0) fail(std::strerror(errno));
    return failure();
}

void WavWriter::write(const std::int16_t* stereo, std::int64_t frames) {
    if (!file_) {
        static_assert(std::endian::native == std::endian::little, "WAV samples are little-endian");
        if (!failed_.load(std::memory_order_relaxed) &&
            !writeAll(fd_, stereo, static_cast<std::size_t>(frames) * 2 * sizeof(std::int16_t)))
            fail(std::strerror(errno));
        framesWritten_ += frames;
        return;
    }
    const sf_count_t written = sf_writef_short(file_, stereo, frames);
    const int error = errno;
    framesWritten_ += written;
    // The system's own words for a refused write ("No space left on device").
    if (written != frames)
        fail(sf_error(file_) == SF_ERR_SYSTEM && error != 0 ? std::strerror(error)
                                                            : sf_strerror(file_));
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

void WavWriter::sync() {
    if (file_) sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
}

}  // namespace vrc7opl
