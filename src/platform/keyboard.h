#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/terminal_mode.h"

namespace vrc7opl {

// Gathers the bytes of one key press from a terminal: a character (UTF-8 ones whole), or a
// terminal's escape sequence for a cursor or function key (ESC [ ... final, ESC O x, and the
// Linux console's ESC [ [ x), or Alt with a key (ESC x).
class KeyPressAssembler {
  public:
    // The longest sequence taken as one key press; more bytes belong to the next.
    static constexpr std::size_t maxLength = 32;

    // Adds the next byte; true once the key press is complete.
    bool add(std::uint8_t byte);
    // A lone ESC, or an unfinished sequence, is a whole key press when nothing follows it.
    std::size_t length() const { return length_; }

  private:
    bool complete() const;

    std::uint8_t bytes_[maxLength]{};
    std::size_t length_ = 0;
};

// The key poll over standard input.
// A terminal (in our mode): one whole key press per poll. Anything else (file, pipe): a waiting
// byte counts as a key press and is consumed; end of input, an error or a closed descriptor
// count as no key, for the rest of the run.
class Keyboard {
  public:
    Keyboard(int fd, TerminalMode& mode);

    // Returns at once: whether a key press was waiting; takes it.
    bool poll();

    enum class WaitEnd { Key, Stopped, NoKeyboard };
    // Blocks until a key press (taken), until `stopCheck` says to stop (it is asked whenever a
    // signal arrives and a few times a second), or until input can deliver no key.
    WaitEnd waitForKey(const std::function<bool()>& stopCheck);

    enum class TimedWaitEnd { Key, Deadline, Interrupted };
    // Sleeps until `deadline` (secondsSinceStart), waking at once for a key press (taken) or a
    // signal. With no keyboard to wait on (input used up, a terminal that is not ours) it only
    // sleeps.
    TimedWaitEnd waitUntil(double deadline);

    // Forgets the key presses typed so far (a terminal only).
    void discardTypedKeys();
    // The descriptor the key presses are read from.
    int fd() const { return fd_; }

  private:
    // Input can deliver keys: not used up, and a terminal in our mode (taken back if we have
    // become its foreground job again).
    bool usable();
    bool inputWaiting(int timeoutMs);
    bool takeKeyPress();

    int fd_;
    TerminalMode& mode_;
    bool terminal_;
    bool exhausted_ = false;
};

// Where the key presses come from: standard input, unless the dump is read from it (its name
// is /dev/stdin, /proc/self/fd/0, /dev/fd/0 or -), when they come from the terminal, /dev/tty,
// as a pager's do. The descriptor; one of /dev/tty is the caller's to close. Standard input
// where /dev/tty does not open.
int keyboardDescriptor(std::string_view dumpPath);

// What a player asks of the keyboard and the terminal, as one small set of hooks that tests
// replace.
struct KeyHooks {
    // Returns at once: whether a key press was waiting; takes it.
    std::function<bool()> poll;
    // Acts on Ctrl+Z and on being continued, then names the stop signal that arrived: SIGTERM,
    // SIGHUP or SIGQUIT, else SIGINT, else 0.
    std::function<int()> stopSignal;
    // Sleeps until `deadline` on the clock, acting on Ctrl+Z meanwhile; ends early, true, at a
    // key press (taken) or a stop signal. Empty: the frame wait only spins.
    std::function<bool(double deadline)> waitForKeyUntil;
    // Forgets the keys typed so far, then waits for one key press and takes it; also ends at a
    // stop signal, or when no keyboard is left to wait on.
    std::function<void()> waitForFreshKey;
    // Standard input and standard output are both the terminal.
    bool interactive = false;
};

// The hooks over the real keyboard, its terminal's mode and the signal flags.
KeyHooks terminalKeyHooks(Keyboard& keyboard, TerminalMode& terminal);

}  // namespace vrc7opl
