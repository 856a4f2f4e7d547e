#pragma once

namespace vrc7opl {

// The width of the terminal on `fd`; else $COLUMNS; else 80.
int terminalColumns(int fd);

}  // namespace vrc7opl
