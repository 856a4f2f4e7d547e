#pragma once

#include <string>

namespace vrc7opl {

// Why a run cannot go on, in the one shape every layer uses: the text for the user (without
// the program's prefix) and the exit status it ends the run with. `main` prints it and exits.
struct Failure {
    std::string message;
    int exitStatus = 1;
    // The OS's errno behind it, where there is one (0 otherwise), for a program that words it
    // in the system's own text.
    int errorNumber = 0;
    bool operator==(const Failure&) const = default;
};

}  // namespace vrc7opl
