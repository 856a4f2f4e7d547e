#pragma once

namespace vrc7opl::exit_status {

// The exit statuses of every program of the system.
inline constexpr int played = 0;   // the input played to its end, or a key stopped it
inline constexpr int failed = 1;   // the input or an output cannot be opened, read or written
inline constexpr int refused = 2;  // a command line or setting that cannot be run
// A stop signal (SIGTERM, SIGHUP, SIGQUIT; SIGINT where it is no key press) ended the run.
constexpr int terminatedBy(int signo) { return 128 + signo; }

}  // namespace vrc7opl::exit_status
