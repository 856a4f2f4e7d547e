#include "outputs/serial_bus.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/printable_text.h"
#include "platform/signals.h"

namespace vrc7opl {

namespace {
std::string openRefusal(const std::string& name, int error) {
    std::string text = name + ": " + std::strerror(error);
    if (error == EACCES || error == EPERM)
        text += " (join the dialout group)";
    else if (error == ENOENT || error == ENODEV || error == ENXIO)
        text += " (is the board plugged in?)";
    return text;
}

// Waits `seconds` on the clock, in short sleeps so that a stop signal ends it; returns the
// signal that did, or 0.
int waitForBoot(const SerialCalls& calls, const SpinClock& clock, double seconds) {
    constexpr double slice = 0.05;
    const double until = clock.now() + seconds;
    for (double now = clock.now(); now < until; now = clock.now()) {
        if (const int signo = pendingStopSignal(); signo != 0) return signo;
        if (!calls.sleep) {
            clock.spinUntil(until);
            break;
        }
        calls.sleep(std::min(slice, until - now));
    }
    return 0;
}
}  // namespace

termios rawBoardLine(termios attributes) {
    ::cfmakeraw(&attributes);
    attributes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    attributes.c_cflag |= CS8 | CLOCAL | CREAD;
    attributes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    ::cfsetispeed(&attributes, B115200);
    ::cfsetospeed(&attributes, B115200);
    return attributes;
}

std::variant<std::unique_ptr<SerialBus>, Failure> SerialBus::open(const std::string& device,
                                                                  SerialCalls calls,
                                                                  SpinClock clock,
                                                                  double bootWaitSeconds) {
    const std::string name = "serial:" + printableText(device);
    const int fd = calls.open(device.c_str());
    if (fd < 0) {
        const int error = errno;
        return Failure{openRefusal(name, error), exit_status::failed, error};
    }
    termios found{};
    std::optional<Failure> refusal;
    if (!calls.isTerminal(fd)) {
        refusal =
            Failure{name + ": not a terminal (the board is a serial port such as /dev/ttyUSB0)"};
    } else if (calls.getAttributes(fd, found) != 0 ||
               calls.setAttributes(fd, rawBoardLine(found)) != 0) {
        const int error = errno;
        refusal =
            Failure{name + ": cannot set the line to 115200 baud 8N1: " + std::strerror(error),
                    exit_status::failed, error};
    }
    if (refusal) {
        calls.close(fd);
        return std::move(*refusal);
    }
    if (const int signo = waitForBoot(calls, clock, bootWaitSeconds); signo != 0) {
        calls.setAttributes(fd, found);
        calls.close(fd);
        Failure stopped = Failure::interrupted();
        stopped.exitStatus = exit_status::terminatedBy(signo);
        return stopped;
    }
    std::unique_ptr<SerialBus> bus(new SerialBus(name, fd, std::move(calls), found));
    if (!bus->sendPair(resetRegister, resetValue) || !bus->drain()) return *bus->failure_;
    clock.spinUntil(clock.now() + resetSeconds);
    return bus;
}

SerialBus::~SerialBus() {
    if (!failure_) drain();
    calls_.setAttributes(fd_, found_);
    calls_.close(fd_);
}

bool SerialBus::sendPair(std::uint8_t reg, std::uint8_t value) {
    if (failure_) return false;
    const std::uint8_t bytes[2] = {reg, value};
    std::size_t sent = 0;
    while (sent < sizeof bytes) {
        if (!lineTakesMore()) return false;
        const ssize_t done = calls_.write(fd_, bytes + sent, sizeof bytes - sent);
        if (done > 0) {
            sent += static_cast<std::size_t>(done);
        } else if (done >= 0 || errno != EINTR) {
            fail("writing to the board failed", done < 0 ? errno : EIO);
            return false;
        }
        // After a signal the run's end still needs the bytes: after a stop the next turn asks
        // the line whether it takes more, and gives up only if it does not.
    }
    return true;
}

bool SerialBus::drain() {
    if (failure_) return false;
    // After a stop signal tcdrain could wait for ever on a line that is not read: the bytes
    // are left to go as the line takes them. A stop that cuts into the drain says nothing
    // about the line either: the kernel ends tcdrain with EINTR whenever a signal arrives,
    // even on a line that is empty.
    for (;;) {
        if (pendingStopSignal() != 0) return lineTakesMore();
        if (calls_.drain(fd_) == 0) return true;
        if (errno != EINTR) break;
    }
    fail("sending to the board failed", errno);
    return false;
}

bool SerialBus::lineTakesMore() {
    const int signo = pendingStopSignal();
    if (signo == 0 || !calls_.waitWritable || calls_.waitWritable(fd_, stopGraceMs)) return true;
    giveUp(signo);
    return false;
}

void SerialBus::giveUp(int signo) {
    failure_ = Failure{name_ +
                           ": the board took no more bytes when the run was stopped; nothing "
                           "more is sent to it",
                       exit_status::terminatedBy(signo), EINTR};
}

void SerialBus::fail(const char* what, int error) {
    failure_ = Failure{name_ + ": " + what + ": " + std::strerror(error) + " (was it unplugged?)",
                       exit_status::failed, error};
}

}  // namespace vrc7opl
