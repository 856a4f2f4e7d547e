/*
 * Turns raw input bytes into key presses that a player can poll for or wait on. Each wait first
 * asks usable, then blocks in poll or ppoll, and takeKeyPress consumes what arrived. exhausted_ is
 * set at end of input or on a lasting error and is never cleared, after which usable refuses the
 * keyboard. terminalKeyHooks joins this to job control and the stop signals.
 */
#include "platform/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/signals.h"

namespace vrc7opl {

namespace {
constexpr std::uint8_t escape = 0x1B;
// The rest of a key's escape sequence follows its first byte within this time.
constexpr int sequenceGapMs = 30;
constexpr int waitSliceMs = 200;

// Bytes that follow a UTF-8 lead byte.
std::size_t continuationBytes(std::uint8_t lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 3;
    // 0xF8 and above start no UTF-8 character, so they stand alone, as ASCII bytes do.
    if (lead >= 0xE0) return lead <= 0xEF ? 2 : 0;
    if (lead >= 0xC0) return 1;
    return 0;
}
}  // namespace

int keyboardDescriptor(std::string_view dumpPath) {
    constexpr std::string_view standardInputNames[] = {"/dev/stdin", "/proc/self/fd/0", "/dev/fd/0",
                                                       "-"};
    bool dumpOnStandardInput = false;
    for (std::string_view name : standardInputNames) dumpOnStandardInput |= dumpPath == name;
    if (!dumpOnStandardInput) return STDIN_FILENO;
    const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    return tty >= 0 ? tty : STDIN_FILENO;
}

bool KeyPressAssembler::add(std::uint8_t byte) {
    if (length_ < maxLength) bytes_[length_++] = byte;
    return complete();
}

bool KeyPressAssembler::complete() const {
    if (length_ == 0) return false;
    if (length_ >= maxLength) return true;
    const std::uint8_t first = bytes_[0];
    // The lead byte 0xE2 asks for two more, so E2 82 AC is complete at length 3.
    if (first != escape) return length_ >= 1 + continuationBytes(first);
    // This ESC may begin a sequence; only the silence timed in takeKeyPress shows that it was the
    // key itself.
    if (length_ == 1) return false;
    const std::uint8_t second = bytes_[1];
    if (second == 'O') return length_ >= 3;
    if (second != '[') return true;  // Alt with a key, or ESC ESC
    // '[' is 0x5B and would pass the final-byte test below, ending the key press before its real
    // final byte.
    if (length_ == 2) return false;
    if (bytes_[2] == '[') return length_ >= 4;  // Linux console function keys: ESC [ [ A
    // Parameter and intermediate bytes run up to the final byte 0x40..0x7E.
    const std::uint8_t last = bytes_[length_ - 1];
    // In ESC [ 1 5 ~ the digits lie below 0x40 and the sequence goes on; '~' is 0x7E and ends it.
    return last >= 0x40 && last <= 0x7E;
}

Keyboard::Keyboard(int fd, TerminalMode& mode)
    : fd_(fd), mode_(mode), terminal_(::isatty(fd) == 1) {}

bool Keyboard::inputWaiting(int timeoutMs) {
    pollfd entry{fd_, POLLIN, 0};
    int ready = ::poll(&entry, 1, timeoutMs);
    // A timeout and a signal during the poll look the same here; waitForKey then asks its stop
    // check again.
    if (ready <= 0) return false;
    if (entry.revents & POLLNVAL) {
        exhausted_ = true;
        return false;
    }
    // Hang-up and error count as waiting, so that the read in takeKeyPress meets them and can mark
    // the input as used up.
    return (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool Keyboard::takeKeyPress() {
    std::uint8_t byte = 0;
    ssize_t got = ::read(fd_, &byte, 1);
    if (got != 1) {
        // A signal or an empty non-blocking descriptor is temporary and leaves the keyboard in
        // use.
        if (got == 0 || (errno != EINTR && errno != EAGAIN)) exhausted_ = true;
        return false;
    }
    if (!terminal_) return true;
    // Take the whole key press, so that no part of it is left for the shell.
    KeyPressAssembler key;
    bool complete = key.add(byte);
    // The gap is timed anew for each byte, so a slow sequence still gathers as one key press,
    // while a lone ESC ends after one gap.
    while (!complete && inputWaiting(sequenceGapMs)) {
        if (::read(fd_, &byte, 1) != 1) break;
        complete = key.add(byte);
    }
    return true;
}

bool Keyboard::usable() {
    if (exhausted_) return false;
    return !terminal_ || mode_.takeBackIfForeground();
}

bool Keyboard::poll() {
    if (!usable()) return false;
    return inputWaiting(0) && takeKeyPress();
}

Keyboard::WaitEnd Keyboard::waitForKey(const std::function<bool()>& stopCheck) {
    for (;;) {
        // Asked before each wait, so a stop wins over a waiting key and is noticed within about
        // one slice even if no signal cuts the poll short.
        if (stopCheck()) return WaitEnd::Stopped;
        if (!usable()) return WaitEnd::NoKeyboard;
        if (inputWaiting(waitSliceMs) && takeKeyPress()) return WaitEnd::Key;
    }
}

Keyboard::TimedWaitEnd Keyboard::waitUntil(double deadline) {
    for (;;) {
        if (!usable())
            return sleepUntil(deadline) ? TimedWaitEnd::Deadline : TimedWaitEnd::Interrupted;
        const double left = deadline - secondsSinceStart();
        if (left <= 0) return TimedWaitEnd::Deadline;
        const timespec timeout = timeoutFor(left);
        pollfd entry{fd_, POLLIN, 0};
        const int ready = ::ppoll(&entry, 1, &timeout, nullptr);
        if (ready == 0) return TimedWaitEnd::Deadline;
        if (ready < 0) {
            if (errno == EINTR) return TimedWaitEnd::Interrupted;
            exhausted_ = true;
            // The next round finds usable false and sleeps out the rest of the time.
            continue;
        }
        if (entry.revents & POLLNVAL) {
            exhausted_ = true;
            continue;
        }
        // End of input or an error marks the keyboard used up, and the rest is slept.
        if (takeKeyPress()) return TimedWaitEnd::Key;
    }
}

void Keyboard::discardTypedKeys() {
    if (terminal_ && mode_.active()) ::tcflush(fd_, TCIFLUSH);
}

KeyHooks terminalKeyHooks(Keyboard& keyboard, TerminalMode& terminal) {
    const auto stopSignal = [&terminal] {
        // Runs before the signal is looked up, so a stop that arrives while the program is
        // suspended is reported by this same call.
        terminal.serviceJobControl();
        return pendingStopSignal();
    };
    KeyHooks hooks;
    hooks.poll = [&keyboard] { return keyboard.poll(); };
    hooks.stopSignal = stopSignal;
    // The hooks hold keyboard and terminal by reference, so both must outlive them.
    hooks.waitForKeyUntil = [&keyboard, stopSignal](double deadline) {
        for (;;) {
            switch (keyboard.waitUntil(deadline)) {
                case Keyboard::TimedWaitEnd::Key:
                    return true;
                case Keyboard::TimedWaitEnd::Deadline:
                    return false;
                case Keyboard::TimedWaitEnd::Interrupted:
                    // Ctrl+Z is acted on here and the sleep goes on; a stop signal ends it.
                    if (stopSignal() != 0) return true;
                    // Leaves only the switch. The deadline is absolute, so waiting again does not
                    // lengthen the whole wait.
                    break;
            }
        }
    };
    hooks.waitForFreshKey = [&keyboard, stopSignal] {
        keyboard.discardTypedKeys();
        keyboard.waitForKey([stopSignal] { return stopSignal() != 0; });
    };
    hooks.interactive = ::isatty(keyboard.fd()) == 1 && ::isatty(STDOUT_FILENO) == 1;
    return hooks;
}

}  // namespace vrc7opl
