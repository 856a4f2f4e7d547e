/*
 * Formats port writes as text lines in buffer_ and sends them to a non-blocking descriptor. A full
 * buffer, flush(), frameEnd() and the destructor all lead to sendBuffered(), which retries until
 * everything is out, an error occurs or a stop signal finds the reader stalled. Once failure_ is
 * set, new lines are dropped.
 */
#include "outputs/log_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/create_for_writing.h"
#include "platform/printable_text.h"
#include "platform/signals.h"
#include "platform/wait_writable.h"

namespace vrc7opl {

namespace {
constexpr std::size_t logBufferSize = 1 << 16;
// A blocked log looks at the stop flags this often, should a signal slip in between the check
// and the wait.
constexpr int waitSliceMs = 200;
constexpr int stopGraceMs = 300;
}  // namespace

std::variant<std::unique_ptr<LogBus>, Failure> LogBus::create(const std::string& path,
                                                              Clock clock) {
    auto opened = createForWriting(path);
    if (auto* failure = std::get_if<Failure>(&opened)) return *failure;
    return std::make_unique<LogBus>(std::get<int>(opened), path, std::move(clock));
}

LogBus::LogBus(int fd, std::string path, Clock clock)
    : fd_(fd), path_(std::move(path)), clock_(std::move(clock)) {
    // The writes wait in poll, where a stop signal can end them; a regular file never waits.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags != -1) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    buffer_.reserve(logBufferSize);
}

LogBus::~LogBus() {
    // What is still buffered must go out before the descriptor is closed.
    flush();
    ::close(fd_);
}

void LogBus::writeRegister(std::uint8_t bank, std::uint8_t reg, std::uint8_t value) {
    writePair(oplPortPair(bank), reg, value);
}

void LogBus::writeMixer(std::uint8_t reg, std::uint8_t value) {
    writePair(mixerPortPair, reg, value);
}

void LogBus::writePair(const PortPair& ports, std::uint8_t index, std::uint8_t value) {
    // The index line comes first, as on the card: register 0x20 set to 0x01 at 1.5 s gives
    // "1.500000 388 20" and then "1.500000 389 01", if the clock has not moved between them.
    writeLine(ports.index, index);
    writeLine(ports.data, value);
}

void LogBus::writeLine(std::uint16_t port, std::uint8_t value) {
    if (failure_) return;
    char line[48];
    const int length = std::snprintf(line, sizeof line, "%.6f %03X %02X\n", clock_(),
                                     static_cast<unsigned>(port), static_cast<unsigned>(value));
    if (length > 0) buffer_.append(line, static_cast<std::size_t>(length));
    if (buffer_.size() >= logBufferSize) sendBuffered();
}

void LogBus::flush() { sendBuffered(); }

void LogBus::sendBuffered() {
    std::size_t sent = 0;
    while (!failure_ && sent < buffer_.size()) {
        const ssize_t done = ::write(fd_, buffer_.data() + sent, buffer_.size() - sent);
        if (done > 0) {
            sent += static_cast<std::size_t>(done);
            continue;
        }
        // A write that takes nothing without an error counts as EIO, so the loop cannot spin on it
        // for ever.
        const int error = done < 0 ? errno : EIO;
        // These three mean only that nothing was taken this time; any other error ends the log.
        if (error != EINTR && error != EAGAIN && error != EWOULDBLOCK) {
            failure_ = Failure{
                "writing the log '" + printableText(path_) + "' failed: " + std::strerror(error),
                exit_status::failed, error};
            break;
        }
        // Looked up after each write that took nothing, so a stop is noticed even while the reader
        // is stalled.
        const int signo = pendingStopSignal();
        // After a stop, a reader that still reads gets the stop sweep; one that has taken
        // nothing for a while is given up.
        if (signo != 0 && !waitWritable(fd_, stopGraceMs)) {
            // The status carries the signal, so the run can end as one stopped by it and not as a
            // plain write error.
            failure_ = Failure{"the log '" + printableText(path_) +
                                   "' lost writes: it took no more when the run was stopped",
                               exit_status::terminatedBy(signo), EINTR};
            break;
        }
        // The result of poll does not matter: ready, timed out or interrupted, the loop tries the
        // write again. After a stop, waitWritable has already done the waiting.
        if (signo == 0) {
            pollfd entry{fd_, POLLOUT, 0};
            ::poll(&entry, 1, waitSliceMs);
        }
    }
    // Cleared after a failure too: the unsent rest is given up, and a later flush does not try it
    // again.
    buffer_.clear();
}

void LogBus::frameEnd() {
    constexpr double frameSeconds = 1.0 / 60;
    const double now = clock_();
    // With the last flush at 2.000, a call at 2.010 does nothing and one at 2.017 sends. Only this
    // method sets lastFlush_, so sends made by flush() or a full buffer do not put the next one
    // off.
    if (now - lastFlush_ < frameSeconds) return;
    lastFlush_ = now;
    sendBuffered();
}

}  // namespace vrc7opl
