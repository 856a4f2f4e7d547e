#pragma once

namespace vrc7opl {

// Waits at most `timeoutMs` for `fd` to take more bytes; true when it will. A signal during
// the wait does not shorten it: after a stop, this is the grace a slow reader is given, and a
// second signal must not cut it.
bool waitWritable(int fd, int timeoutMs);

}  // namespace vrc7opl
