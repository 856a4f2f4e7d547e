#include "input/failure_text.h"

#include <cstdio>
#include <cstring>

#include "input/failure_modules.h"
#include "platform/printable_text.h"

namespace vrc7opl {

std::string cannotReadLine(const std::string& path, const Failure& failure) {
    std::string line = "cannot read '" + printableText(path) + "': ";
    if (failure.errorNumber != 0) return line + std::strerror(failure.errorNumber);
    line += failure.message;
    // Byte 0 is the magic that made it a VGM or an NSF: a fault there is the file's as a whole
    // (a gzip stream that does not open), not of a byte in it.
    if ((failure.module == vgmReadModule || failure.module == nsfReadModule) &&
        failure.byteOffset && *failure.byteOffset != 0) {
        char at[32];
        std::snprintf(at, sizeof at, " (at byte 0x%llX)",
                      static_cast<unsigned long long>(*failure.byteOffset));
        line += at;
    }
    return line;
}

}  // namespace vrc7opl
