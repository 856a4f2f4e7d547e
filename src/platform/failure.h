#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/exit_status.h"

namespace vrc7opl {

// Why a run cannot go on, in the one shape every layer uses: the text for the user (without
// the program's prefix), the exit status it ends the run with, the OS's errno behind it, and
// where there is one the byte offset in the input and the module that the player's failure
// report names. A stop signal that cuts a read or an open short is a Failure too, of its own
// kind: the run stops, and nothing is reported.
struct Failure {
    enum class Kind { Error, Interrupted };

    std::string message;
    int exitStatus = exit_status::failed;
    // The OS's errno behind it, where there is one (0 otherwise), for a program that words it
    // in the system's own text.
    int errorNumber = 0;
    std::optional<std::uint64_t> byteOffset{};
    std::string_view module{};
    Kind kind = Kind::Error;

    static Failure interrupted() {
        return Failure{{}, exit_status::failed, 0, {}, {}, Kind::Interrupted};
    }
    bool isInterrupted() const { return kind == Kind::Interrupted; }
    bool operator==(const Failure&) const = default;
};

}  // namespace vrc7opl
