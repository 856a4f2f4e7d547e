/*
 * Finds a width above zero, passing over a terminal that reports 0 columns and a COLUMNS value
 * that atoi reads as 0.
 */
#include "platform/terminal_columns.h"

#include <sys/ioctl.h>

#include <cstdlib>

namespace vrc7opl {

int terminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        const int value = std::atoi(columns);
        if (value > 0) return value;
    }
    return 80;
}

}  // namespace vrc7opl
