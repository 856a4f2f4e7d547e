#include "outputs/log_bus.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace vrc7opl {

namespace {
constexpr std::size_t logBufferSize = 1 << 16;
}

LogBus::LogBus(std::FILE* file, Clock clock) : file_(file), clock_(std::move(clock)) {
    std::setvbuf(file_, nullptr, _IOFBF, logBufferSize);
}

LogBus::~LogBus() {
    flush();
    std::fclose(file_);
}

void LogBus::write(std::uint16_t port, std::uint8_t value) {
    if (std::fprintf(file_, "%.6f %03X %02X\n", clock_(), static_cast<unsigned>(port),
                     static_cast<unsigned>(value)) < 0)
        noteFailure();
}

void LogBus::flush() {
    // A write the buffer could not hand on shows at the flush at the latest.
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) noteFailure();
}

void LogBus::frameEnd() {
    constexpr double frameSeconds = 1.0 / 60;
    const double now = clock_();
    if (now - lastFlush_ < frameSeconds) return;
    lastFlush_ = now;
    flush();
}

void LogBus::noteFailure() {
    if (!failure_)
        failure_ = Failure{std::string("writing the log failed: ") + std::strerror(errno)};
}

}  // namespace vrc7opl
