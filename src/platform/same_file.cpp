/*
 * Compares two names by device and inode when the output can be examined, and by resolved path
 * otherwise. An empty name or a failed lookup answers false.
 */
#include "platform/same_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace vrc7opl {

bool wouldOverwrite(const std::string& output, const std::string& input) {
    if (output.empty() || input.empty()) return false;
    struct stat written {};
    struct stat read {};
    const bool outputExists = ::stat(output.c_str(), &written) == 0;
    if (outputExists) {
        return ::stat(input.c_str(), &read) == 0 && S_ISREG(written.st_mode) &&
               written.st_dev == read.st_dev && written.st_ino == read.st_ino;
    }
    std::error_code outputError;
    std::error_code inputError;
    // weakly_canonical accepts a path whose last parts do not exist, as with an output still to be
    // created.
    const auto outputPath = std::filesystem::weakly_canonical(output, outputError);
    const auto inputPath = std::filesystem::weakly_canonical(input, inputError);
    return !outputError && !inputError && outputPath == inputPath;
}

}  // namespace vrc7opl
