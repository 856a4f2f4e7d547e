#include "platform/failure_printer.h"

#include <cstdio>

namespace vrc7opl {

int printFailure(std::string_view program, const Failure& failure) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
                 failure.message.c_str());
    return failure.exitStatus;
}

}  // namespace vrc7opl
