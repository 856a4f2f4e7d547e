#pragma once

#include <gtest/gtest.h>

#include <csignal>

#include "platform/signals.h"

namespace vrc7opl {

// Installs the player's signal handlers for one test, with no signal noted yet, and puts the
// defaults back afterwards.
class PlayerSignalHandlers : public ::testing::Test {
  protected:
    void SetUp() override {
        installSignalHandlers();
        clearSignalFlags();
    }
    void TearDown() override {
        for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGPIPE})
            std::signal(signo, SIG_DFL);
        clearSignalFlags();
    }
};

}  // namespace vrc7opl
