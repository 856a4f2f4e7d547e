#include "platform/terminal_status_line.h"

#include <unistd.h>

#include <cerrno>

namespace vrc7opl {

namespace {
// What is lost to a full or gone terminal is lost: the line is no report.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool inForeground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

constexpr std::string_view eraseLine = "\r\033[K";

void takeOff(TerminalStatusLine& status) {
    if (status.shown && inForeground(status.fd)) writeAll(status.fd, eraseLine);
    status.shown = false;
}
}  // namespace

void showStatus(TerminalStatusLine& status, std::string_view text) {
    status.line = text;
    status.hidden = false;
    if (!inForeground(status.fd)) return;
    writeAll(status.fd, "\r" + status.line + "\033[K");
    status.shown = true;
}

void eraseStatus(TerminalStatusLine& status) {
    takeOff(status);
    status.hidden = false;
    status.line.clear();
}

void hideStatusForStop(TerminalStatusLine& status) {
    status.hidden = status.shown;
    takeOff(status);
}

void redrawStatusAfterStop(TerminalStatusLine& status) {
    if (status.hidden) showStatus(status, std::string(status.line));
}

}  // namespace vrc7opl
