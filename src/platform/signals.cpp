/*
 * Turns signals into flags that ordinary code polls. The handlers only store into them, and the
 * functions below read or clear them outside signal context. Repeated signals of one kind merge
 * into a single flag until it is cleared.
 */
#include "platform/signals.h"

#include <csignal>
#include <initializer_list>

namespace vrc7opl {

namespace {
volatile std::sig_atomic_t interruptArrived = 0;
volatile std::sig_atomic_t terminateSignal = 0;
volatile std::sig_atomic_t suspendRequested = 0;
volatile std::sig_atomic_t continueNoticed = 0;

void onStopSignal(int signo) {
    if (signo == SIGINT)
        interruptArrived = 1;
    else
        terminateSignal = signo;
}
void onSuspend(int) { suspendRequested = 1; }
void onContinue(int) { continueNoticed = 1; }

void handle(int signo, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking wait returns at once with EINTR and looks at the flags.
    action.sa_flags = 0;
    sigaction(signo, &action, nullptr);
}
}  // namespace

void installStopSignalHandlers() {
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) handle(signo, onStopSignal);
    // Ignored, a write to a closed pipe fails with EPIPE instead of killing the process.
    handle(SIGPIPE, SIG_IGN);
    ignoreFileSizeSignal();
}

void ignoreFileSizeSignal() { handle(SIGXFSZ, SIG_IGN); }

void installSignalHandlers() {
    installStopSignalHandlers();
    handle(SIGTSTP, onSuspend);
    handle(SIGCONT, onContinue);
}

int pendingStopSignal() {
    // A terminating signal outranks SIGINT whichever came first. Nothing is cleared, so each later
    // call gives an answer too, until clearSignalFlags.
    if (terminateSignal != 0) return terminateSignal;
    return interruptArrived != 0 ? SIGINT : 0;
}

bool takeSuspendRequest() {
    if (suspendRequested == 0) return false;
    suspendRequested = 0;
    return true;
}

bool takeContinueNotice() {
    if (continueNoticed == 0) return false;
    continueNoticed = 0;
    return true;
}

void suspendProcess() {
    // With onSuspend still installed, raise would only set the flag again and the process would
    // not stop.
    handle(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);  // stops here until SIGCONT
    handle(SIGTSTP, onSuspend);
}

void clearSignalFlags() {
    interruptArrived = 0;
    terminateSignal = 0;
    suspendRequested = 0;
    continueNoticed = 0;
}

}  // namespace vrc7opl
