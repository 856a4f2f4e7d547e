#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/failure.h"

namespace vrc7opl {

// Compresses the file `from` into a gzip file `to`, block by block, asking `stopCheck` between
// the blocks. Nothing when it is done, else why not: Failure::interrupted() when the check said
// stop (what `to` holds then is no whole file).
std::optional<Failure> gzipFile(const std::string& from, const std::string& to,
                                const std::function<bool()>& stopCheck = {});

}  // namespace vrc7opl
