#pragma once

namespace vrc7opl {

// Whether `path` names a regular file, through links: one that can be read through twice
// (a FIFO, a pipe or a device would lose what the first reading took).
bool isRegularFile(const char* path);

}  // namespace vrc7opl
