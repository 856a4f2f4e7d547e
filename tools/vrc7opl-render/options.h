#pragma once

#include <optional>
#include <string>
#include <variant>

#include "card/emulated_card.h"
#include "card/source_level.h"
#include "platform/failure.h"
#include "translate/instrument_set.h"

namespace vrc7opl {

// What the output file holds, by its extension.
enum class OutputFormat {
    Wav,  // the emulated card's sound
    Vgm,  // the OPL writes as a YM3812 VGM
    Vgz,  // the same, gzip-compressed
    Dro,  // the OPL writes as DOSBox Raw OPL v2.0
};

// The format a file name's extension asks for (.wav, .vgm, .vgz, .dro, any case); nothing
// for any other name.
std::optional<OutputFormat> outputFormatOf(const std::string& path);

struct RenderOptions {
    OplCore core = OplCore::Nuked;
    // Nothing: the input's format chooses (a dump original, a VGM or an NSF chip).
    std::optional<InstrumentSet> instruments{};
    // The 2A03's level against the default balance, in a WAV.
    SourceLevel apuLevel{};
    int rate = 48000;
    bool quiet = false;
    int loops = 1;  // passes of a VGM's looped part, before its fade-out
    // An NSF's song (nothing: its starting song), or every song, each to its own file.
    std::optional<int> track{};
    bool allTracks = false;
    // An NSF's song ends after this at most, where the file gives no length of its own; once
    // given on the command line, whatever length the file gives.
    double seconds = 150;
    bool secondsGiven = false;
    std::string dumpPath;
    std::string outputPath;
    OutputFormat format = OutputFormat::Wav;
    std::string portLogPath;  // empty: no log
};

// What the command line asks for besides a render.
enum class InfoRequest { Help, Version };

// A command line that cannot be run is a Failure with the refused status.
using ParsedCommandLine = std::variant<RenderOptions, InfoRequest, Failure>;

ParsedCommandLine parseRenderCommandLine(int argc, char** argv);

extern const char* const renderUsage;

}  // namespace vrc7opl
