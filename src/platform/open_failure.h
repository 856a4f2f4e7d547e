#pragma once

#include <string_view>

namespace vrc7opl {

// errno of a refused open or block read → the failure report's reason text.

// `directoryMissing`: the directory part of the name does not exist (Linux says ENOENT for a
// missing file and a missing directory alike).
std::string_view openFailureReason(int errorNumber, bool directoryMissing);

std::string_view readFailureReason(int errorNumber);

// The directory part of a file name ("a/b" of "a/b/c", "/" of "/c"), or "" when the name has
// none, so that the current directory holds the file.
std::string_view directoryPart(std::string_view name);

}  // namespace vrc7opl
