#pragma once

namespace vrc7opl {

// The player as a process on Linux: standard descriptors, signals, the terminal's mode, the
// output backend from VRC7OPL_OUTPUT, then the run. Every end returns here, so the backend is
// flushed and closed and the terminal is as it was found. Returns the exit status.
int runPlayerProcess(int argc, const char* const* argv);

}  // namespace vrc7opl
