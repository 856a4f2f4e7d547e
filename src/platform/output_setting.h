#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/port_bus.h"

// Where the port writes go, from the environment variable VRC7OPL_OUTPUT.
struct OutputSetting {
    enum class Kind { None, Log };
    Kind kind = Kind::None;
    std::string path;  // Log only
};

// A run-ending error: the message for stderr and the exit status.
struct OutputError {
    std::string message;
    int exitStatus;
};

// `value` is the variable's text, or nullopt when it is unset.
std::variant<OutputSetting, OutputError> parseOutputSetting(std::optional<std::string> value);

// Creates the backend; a file that cannot be created is an error naming the path and the reason.
std::variant<std::unique_ptr<PortBus>, OutputError> openOutput(const OutputSetting& setting);
