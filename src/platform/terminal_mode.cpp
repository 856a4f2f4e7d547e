#include "platform/terminal_mode.h"

#include <unistd.h>

#include "platform/signals.h"

namespace vrc7opl {

termios keyPollAttributes(const termios& found) {
    termios mode = found;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    mode.c_lflag |= ISIG;
    // Ctrl+\ would kill the player with SIGQUIT before the terminal and the chip are put
    // right; without its signal it is one more key that stops playback.
    mode.c_cc[VQUIT] = _POSIX_VDISABLE;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

void TerminalMode::enter() {
    if (::isatty(fd_) != 1 || ::tcgetpgrp(fd_) != ::getpgrp()) {
        active_ = false;
        return;
    }
    if (!saved_) {
        if (::tcgetattr(fd_, &original_) != 0) return;
        saved_ = true;
    }
    termios mode = keyPollAttributes(original_);
    // TCSANOW keeps what was typed ahead: those keys count at the first poll.
    active_ = ::tcsetattr(fd_, TCSANOW, &mode) == 0;
}

void TerminalMode::leave() {
    if (!active_) return;
    ::tcsetattr(fd_, TCSANOW, &original_);
    active_ = false;
}

void TerminalMode::serviceJobControl() {
    if (takeSuspendRequest()) {
        leave();
        if (beforeStop_) beforeStop_();
        suspendProcess();
        takeContinueNotice();
        if (afterContinue_) afterContinue_();
        enter();
    }
    if (takeContinueNotice()) enter();
}

}  // namespace vrc7opl
