#pragma once

#include <string>

namespace vrc7opl {

// Whether writing `output` would destroy the file `input`: both are one regular file (the same
// device and inode, whatever the names), or the output does not exist yet and its path is the
// input's once both are made absolute and normalized. A device or FIFO is never destroyed by
// writing to it, so it does not count.
bool wouldOverwrite(const std::string& output, const std::string& input);

}  // namespace vrc7opl
