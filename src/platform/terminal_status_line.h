#pragma once

#include <string>
#include <string_view>

namespace vrc7opl {

// One line kept on a terminal under what has been written there: drawn over itself with CR and
// erase-to-end-of-line, and taken off before anything else is written, so that the lines above
// read as they would without it. Drawn only while we are the terminal's foreground job: a job
// in the background leaves the screen to the shell.
struct TerminalStatusLine {
    int fd = -1;
    std::string line;     // the text shown, or hidden for a stop
    bool shown = false;   // the line is on the screen
    bool hidden = false;  // taken off for a stop, to come back after it
};

// Shows `text` in place of the line shown before.
void showStatus(TerminalStatusLine& status, std::string_view text);
// Takes the line off the screen for good (nothing when none is shown).
void eraseStatus(TerminalStatusLine& status);
// Around Ctrl+Z: the line goes while we are stopped and comes back after.
void hideStatusForStop(TerminalStatusLine& status);
void redrawStatusAfterStop(TerminalStatusLine& status);

}  // namespace vrc7opl
