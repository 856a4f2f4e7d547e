#pragma once

#include <string>
#include <variant>

#include "card/emulated_card.h"

namespace vrc7opl {

struct RenderOptions {
    OplCore core = OplCore::Nuked;
    int rate = 48000;
    bool quiet = false;
    int loops = 1;  // passes of a VGM's looped part, before its fade-out
    std::string dumpPath;
    std::string outputPath;
    std::string portLogPath;  // empty: no log
};

// What the command line asks for besides a render.
enum class InfoRequest { Help, Version };

// A command line that cannot be run: the message for stderr.
struct UsageError {
    std::string message;
};

using ParsedCommandLine = std::variant<RenderOptions, InfoRequest, UsageError>;

ParsedCommandLine parseRenderCommandLine(int argc, char** argv);

extern const char* const renderUsage;

}  // namespace vrc7opl
