#pragma once

#include <string>
#include <variant>

#include "card/emulated_card.h"
#include "translate/instrument_set.h"

namespace vrc7opl {

struct RenderOptions {
    OplCore core = OplCore::Nuked;
    InstrumentSet instruments = InstrumentSet::Original;
    int rate = 48000;
    bool quiet = false;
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
