#include "platform/terminal_status_line.h"

#include <unistd.h>

#include "platform/write_all.h"

namespace vrc7opl {

namespace {
bool inForeground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

constexpr std::string_view eraseLine = "\r\033[K";
// Writes to the terminal ignore refusals: what a full or gone terminal loses is lost, the line
// is no report.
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
