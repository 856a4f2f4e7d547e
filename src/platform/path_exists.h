#pragma once

namespace vrc7opl {

// Whether the directory holds an entry of that name, of any kind (a dangling link counts).
bool pathExists(const char* path);

}  // namespace vrc7opl
