#pragma once

namespace vrc7opl {

// The handlers only set flags; the play loop and the waits act on them.

// SIGINT, SIGTERM, SIGHUP and SIGQUIT stop the run. SIGPIPE is ignored, so that a closed stdout
// does not end the run before the chip is silent; so is SIGXFSZ (ignoreFileSizeSignal).
void installStopSignalHandlers();
// A write past the file-size limit (ulimit -f) then fails with EFBIG and is reported like any
// failed write, instead of the signal killing the program with its temporary files left.
void ignoreFileSizeSignal();
// Those, and SIGTSTP asks to suspend, SIGCONT says we were resumed (for a program that looks
// after the terminal's mode across Ctrl+Z).
void installSignalHandlers();

// SIGTERM or SIGHUP if one arrived (the last of them), else SIGINT if it arrived, else 0.
int pendingStopSignal();

// Each true once per arrival.
bool takeSuspendRequest();
bool takeContinueNotice();

// Stops the process as the default SIGTSTP would; returns once it is continued.
void suspendProcess();

// Forgets every flag (for tests that raise the signals themselves).
void clearSignalFlags();

}  // namespace vrc7opl
