#pragma once

#include <optional>
#include <string>

#include "platform/failure.h"

namespace vrc7opl {

// Compresses the file `from` into a gzip file `to`, block by block. Nothing when it is done,
// else why not.
std::optional<Failure> gzipFile(const std::string& from, const std::string& to);

}  // namespace vrc7opl
