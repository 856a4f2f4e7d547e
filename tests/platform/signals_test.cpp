/*
 * Raises real signals in the test process and checks what the handlers leave behind for the player
 * to ask about. Stop signals stay pending when read, while suspend and continue notices are
 * cleared by reading. A raise returns only after its handler has run, so the next line can already
 * check the result.
 */
#include "platform/signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "support/signal_handlers.h"

namespace vrc7opl {

namespace {

using SignalFlags = PlayerSignalHandlers;

TEST_F(SignalFlags, StopSignalsAreKeptAndTerminationOutranksAnInterrupt) {
    EXPECT_EQ(pendingStopSignal(), 0);
    std::raise(SIGINT);
    EXPECT_EQ(pendingStopSignal(), SIGINT);
    EXPECT_EQ(pendingStopSignal(), SIGINT) << "asking does not take it";
    std::raise(SIGHUP);
    EXPECT_EQ(pendingStopSignal(), SIGHUP);
    std::raise(SIGQUIT);
    EXPECT_EQ(pendingStopSignal(), SIGQUIT);
    std::raise(SIGTERM);
    EXPECT_EQ(pendingStopSignal(), SIGTERM);
    // A late Ctrl+C must not turn a termination into a plain interrupt, so SIGTERM stays.
    std::raise(SIGINT);
    EXPECT_EQ(pendingStopSignal(), SIGTERM);
}

TEST_F(SignalFlags, SuspendAndContinueAreEachTakenOnce) {
    EXPECT_FALSE(takeSuspendRequest());
    std::raise(SIGTSTP);  // only a flag: the process does not stop
    std::raise(SIGCONT);
    EXPECT_TRUE(takeSuspendRequest());
    EXPECT_FALSE(takeSuspendRequest());
    EXPECT_TRUE(takeContinueNotice());
    EXPECT_FALSE(takeContinueNotice());
    EXPECT_EQ(pendingStopSignal(), 0);
}

TEST_F(SignalFlags, AWriteToAClosedPipeFailsWithEpipeInsteadOfEndingTheProcess) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    // Cleared first, so that EPIPE can only come from this write.
    errno = 0;
    EXPECT_EQ(::write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(ends[1]);
    EXPECT_EQ(pendingStopSignal(), 0) << "a closed pipe is no stop";
}

}  // namespace

}  // namespace vrc7opl
