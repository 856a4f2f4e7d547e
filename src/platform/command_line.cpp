/*
 * Starts at argv[1] and gives an empty string when there are no arguments.
 */
#include "platform/command_line.h"

namespace vrc7opl {

std::string joinArguments(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

}  // namespace vrc7opl
