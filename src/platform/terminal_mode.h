#pragma once

#include <termios.h>

#include <functional>

namespace vrc7opl {

// Our mode on the keyboard's terminal: no line editing and no echo, so that every key press is
// there to poll at once and nothing typed reaches the screen. Signal keys (Ctrl+C, Ctrl+Z) stay
// signals.
class TerminalMode {
  public:
    explicit TerminalMode(int fd) : fd_(fd) {}
    ~TerminalMode() { leave(); }
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

    // Sets our mode when `fd` is a terminal and we are its foreground job (a background job
    // would be stopped for touching it). The attributes found the first time are kept for leave.
    void enter();
    // Puts back the attributes as they were found. Safe to call more than once.
    void leave();
    // Our mode is set: the terminal is ours to poll.
    bool active() const { return active_; }
    // Sets our mode again once we are the foreground job without having been continued (bash's
    // fg of a job that runs in the background sends no SIGCONT); true when our mode is set.
    bool takeBackIfForeground() {
        if (!active_) enter();
        return active_;
    }

    // Acts on Ctrl+Z and on being continued: the terminal is as it was found while we are
    // stopped, and in our mode again afterwards.
    void serviceJobControl();
    // Called right before the process stops for Ctrl+Z, and right after it is continued (the
    // output falls silent and takes up the music again).
    void setSuspendHooks(std::function<void()> beforeStop, std::function<void()> afterContinue) {
        beforeStop_ = std::move(beforeStop);
        afterContinue_ = std::move(afterContinue);
    }

  private:
    int fd_;
    bool saved_ = false;
    bool active_ = false;
    termios original_{};
    std::function<void()> beforeStop_;
    std::function<void()> afterContinue_;
};

// The attributes of our mode, made from those found.
termios keyPollAttributes(const termios& found);

}  // namespace vrc7opl
