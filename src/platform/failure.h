#pragma once

#include <string>

namespace vrc7opl {

// Why a run cannot go on, in the one shape every layer uses: the text for the user (without
// the program's prefix) and the exit status it ends the run with. `main` prints it and exits.
struct Failure {
    std::string message;
    int exitStatus = 1;
    bool operator==(const Failure&) const = default;
};

}  // namespace vrc7opl
