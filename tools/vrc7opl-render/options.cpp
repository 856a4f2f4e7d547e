/*
 * Turns the command line into one of three results: a filled set of render options, a request for
 * help or version, or a refusal carrying its message. parseRenderCommandLine walks the options
 * with getopt_long and hands each value to takeOptionValue, which writes it into the shared
 * RenderOptions. Once the options are used up, takeOperands reads the two file names and checks
 * them against the options, so it has to run last. The first refusal ends the parse and the
 * options gathered so far are dropped. The help text is assembled here too, at start-up, around
 * lines taken from the instrument sets' table.
 */
#include "options.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "input/nsf_settings.h"
#include "platform/exit_status.h"
#include "platform/printable_text.h"

namespace vrc7opl {

namespace {
// The usage is these two around the instrument sets' lines.
constexpr std::string_view usageHead =
    "usage: vrc7opl-render [options] DUMP OUT\n"
    "Renders a VRC7 register dump, a VGM or an NSF as fast as the machine allows, every wait\n"
    "its exact length.\n"
    "OUT's extension picks what it holds: .wav the sound; .vgm, .vgz (compressed) or .dro\n"
    "the OPL2 writes, for OPL players and hardware (-c and -r do not apply to them).\n"
    "DUMP - reads standard input; OUT - writes a WAV to standard output.\n"
    "\n"
    "  -c, --core NAME     OPL emulator: nuked (default), mame, ken or woody\n"
    "  -r, --rate HZ       sample rate of the file, 8000 to 192000 (default 48000)\n"
    "      --instruments SET\n";
// Begins in the middle of an entry: its first line closes the --instruments entry, after the sets'
// own lines. The limits and defaults quoted here are plain text, so a change to a constant below
// or to a default in RenderOptions has to be repeated by hand.
constexpr std::string_view usageTail =
    "                      (default: chip for a VGM or an NSF, original for a dump)\n"
    "      --apu-gain DB   an NSF's 2A03 sound DB louder against the VRC7, -60 to 20 (default\n"
    "                      0, the console's balance), or off to mute it; a .vgm/.vgz holds the\n"
    "                      2A03 as the NES APU, a .dro leaves it out\n"
    "      --port-log PATH also write every port write to PATH, timed in music seconds\n"
    "      --loops N       play a VGM's looped part N times, then fade out over 5 s (default 1)\n"
    "      --track N       play an NSF's song N (default: its starting song); all: every song,\n"
    "                      each to OUT's name with -01, -02, ... before its extension\n"
    "      --seconds N     end the music after N s at most, whatever length the file gives (an\n"
    "                      NSF's song faded over the last 5; default 150 for an NSF that gives\n"
    "                      none; 5 s of no chip sounding ends it too; nothing plays past 24 h)\n"
    "  -q, --quiet         no progress bar and no summary\n"
    "  -h, --help          show this help\n"
    "      --version       show the version\n";
// Must stay defined above renderUsage, which points into this string's buffer: objects in one
// source file are initialized in the order they are defined. The 22 spaces match the column where
// the descriptions start in the head and the tail.
const std::string usage = std::string(usageHead) +
                          instrumentSetHelp(&InstrumentSetRow::renderHelp, std::string(22, ' '),
                                            std::string(22, ' '), ";") +
                          std::string(usageTail);
}  // namespace

// Made at start-up from constants alone: the sets' table is constant-initialized.
const char* const renderUsage = usage.c_str();

namespace {
// These bounds are also spelled out in the usage text and in the refusal for a bad rate; change
// all of them together.
constexpr int minRate = 8000;
constexpr int maxRate = 192000;
// Values for the long options that have no short letter. Starting at 256 keeps them clear of every
// character code, so a single switch can tell them from 'c', 'r', 'q', 'h', ':' and '?'.
enum LongOnly {
    portLogOption = 256,
    versionOption,
    instrumentsOption,
    loopsOption,
    trackOption,
    secondsOption,
    apuGainOption
};
constexpr long maxLoops = 1000;

// Keys are lower case with their dot, because outputFormatOf lowers the name's extension and keeps
// the dot before comparing.
constexpr std::pair<std::string_view, OutputFormat> extensions[] = {
    {".wav", OutputFormat::Wav},
    {".vgm", OutputFormat::Vgm},
    {".vgz", OutputFormat::Vgz},
    {".dro", OutputFormat::Dro},
};

// A whole decimal number from `low` to `high`, the whole of `text`, into `number`.
bool parseWholeNumber(const char* text, long low, long high, int& number) {
    char* end = nullptr;
    // strtol leaves errno alone when it succeeds, so a stale value from an earlier call would
    // otherwise read as an overflow.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // end == text means no digits were found, as for an empty word; a leftover character refuses
    // "48000x" and "1.5". strtol itself skips leading white space and takes a sign, so "+5"
    // passes. The range test comes before the narrowing cast, and number stays untouched on a
    // refusal.
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return false;
    number = static_cast<int>(value);
    return true;
}

// The option word getopt refused: a short one by its letter, a long one by the word it last
// took (getopt moves on past operands before it, so the word before the call may be one).
std::string unknownOptionWord(char** argv, int previous, int letter) {
    // The letter comes from optopt, which names the culprit even inside a cluster: for "-qx" it is
    // 'x', giving "-x". It is 0 for an unrecognized long option.
    if (letter != 0) return std::string("-") + static_cast<char>(letter);
    // For "in.vgm --bad" after the program name, previous is 1 and optind ends at 3, so argv[2],
    // "--bad", is reported and not the operand at previous.
    return argv[optind > previous ? optind - 1 : previous];
}

// A command line that cannot be run: the message for stderr, and the refused status.
Failure usageError(std::string message) {
    return Failure{std::move(message), exit_status::refused};
}
}  // namespace

std::optional<OutputFormat> outputFormatOf(const std::string& path) {
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "v1.2/out" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    std::string extension = path.substr(dot);
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the cast to unsigned char.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [text, format] : extensions)
        if (extension == text) return format;
    return std::nullopt;
}

namespace {
// Every option but -h and --version takes a value or sets a flag.
const option longOptions[] = {
    {"core", required_argument, nullptr, 'c'},
    {"rate", required_argument, nullptr, 'r'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"port-log", required_argument, nullptr, portLogOption},
    {"version", no_argument, nullptr, versionOption},
    {"instruments", required_argument, nullptr, instrumentsOption},
    {"loops", required_argument, nullptr, loopsOption},
    {"track", required_argument, nullptr, trackOption},
    {"seconds", required_argument, nullptr, secondsOption},
    {"apu-gain", required_argument, nullptr, apuGainOption},
    {nullptr, 0, nullptr, 0},
};

// The value `text` of the option getopt returned as `option`, into `options`; a refusal when
// it is not one the option takes.
std::optional<Failure> takeOptionValue(int option, const char* text, RenderOptions& options) {
    // Handles just the options that parseRenderCommandLine groups together for it; a new option
    // with a value needs a case in both switches and a row in longOptions. Such rows are
    // required_argument, so text is not null. A repeated option overwrites the earlier value.
    switch (option) {
        case 'c': {
            const auto core = parseOplCore(text);
            if (!core)
                return usageError(std::string("unknown core '") + printableText(text) +
                                  "' (accepted: nuked, mame, ken, woody)");
            options.core = *core;
            break;
        }
        case 'r':
            if (!parseWholeNumber(text, minRate, maxRate, options.rate))
                return usageError(std::string("invalid rate '") + printableText(text) +
                                  "' (a whole number of Hz from 8000 to 192000)");
            break;
        case instrumentsOption: {
            const auto set = parseInstrumentSet(text);
            if (!set)
                return usageError(std::string("unknown instrument set '") + printableText(text) +
                                  "' (accepted: " + instrumentSetNames() + ")");
            options.instruments = *set;
            break;
        }
        case loopsOption:
            if (!parseWholeNumber(text, 1, maxLoops, options.loops))
                return usageError(std::string("invalid loop count '") + printableText(text) +
                                  "' (a whole number from 1 to 1000)");
            break;
        case trackOption:
            // Both fields are set on each --track, so the last one wins outright: "--track all
            // --track 3" ends with allTracks false and song 3.
            options.allTracks = std::string_view(text) == "all";
            options.track = parseNsfTrack(text);
            if (!options.allTracks && !options.track)
                return usageError(std::string("invalid track '") + printableText(text) + "' (" +
                                  std::string(nsfTrackAccepted) + ", or all)");
            break;
        case secondsOption: {
            const auto seconds = parseNsfSeconds(text);
            if (!seconds)
                return usageError(std::string("invalid length '") + printableText(text) + "' (" +
                                  std::string(nsfSecondsAccepted) + ")");
            options.seconds = *seconds;
            // Recorded separately because the value cannot tell: "--seconds 150" equals the
            // default, yet it also limits a file that gives its own length.
            options.secondsGiven = true;
            break;
        }
        case apuGainOption: {
            const auto level = parseSourceLevel(text);
            if (!level)
                return usageError(std::string("invalid 2A03 gain '") + printableText(text) + "' (" +
                                  std::string(sourceLevelAccepted) + ")");
            options.apuLevel = *level;
            break;
        }
        case portLogOption:
            options.portLogPath = text;
            break;
    }
    return std::nullopt;
}

// DUMP and OUT, the `count` words getopt left, and the format OUT's name asks for.
std::optional<Failure> takeOperands(int count, char* const* operands, RenderOptions& options) {
    if (count != 2)
        return usageError(count < 2 ? "missing operand: a DUMP and an OUT file are needed"
                                    : "too many operands: only DUMP and OUT");
    options.dumpPath = operands[0];
    options.outputPath = operands[1];
    // "-" is standard output, which takes a WAV.
    const auto format = options.outputPath == "-" ? std::optional(OutputFormat::Wav)
                                                  : outputFormatOf(options.outputPath);
    if (!format)
        return usageError("unknown output type '" + printableText(options.outputPath) +
                          "' (accepted: .wav, .vgm, .vgz, .dro)");
    options.format = *format;
    // Checked here, after all options are read, so the refusal does not depend on where --track
    // stands on the command line.
    if (options.allTracks && options.outputPath == "-")
        return usageError("--track all writes a file per song: name OUT, not -");
    return std::nullopt;
}
}  // namespace

ParsedCommandLine parseRenderCommandLine(int argc, char** argv) {
    RenderOptions options;
    // getopt keeps its position in globals, so the scan is set explicitly to the first word after
    // the program name.
    optind = 1;
    opterr = 0;  // our own messages
    for (;;) {
        // Taken before the call, which moves optind; unknownOptionWord needs both positions.
        const int previous = optind;
        // The leading ':' makes getopt return ':' for a missing argument and '?' for an unknown
        // option, which keeps the two messages apart. getopt_long also accepts unambiguous
        // abbreviations, such as "--sec" for "--seconds", so a new long name can make a shortened
        // one ambiguous.
        const int c = getopt_long(argc, argv, ":c:r:qh", longOptions, nullptr);
        if (c == -1) break;
        switch (c) {
            case 'q':
                options.quiet = true;
                break;
            case 'h':
                // Returns at once, so help works without operands and whatever follows is not
                // examined; a bad option before it is still refused first.
                return InfoRequest::Help;
            case versionOption:
                return InfoRequest::Version;
            case 'c':
            case 'r':
            case instrumentsOption:
            case loopsOption:
            case trackOption:
            case secondsOption:
            case apuGainOption:
            case portLogOption:
                if (auto failure = takeOptionValue(c, optarg, options)) return std::move(*failure);
                break;
            case ':':
                // The option word is the last one taken, wherever getopt has moved the operands.
                return usageError(std::string("option '") + printableText(argv[optind - 1]) +
                                  "' needs an argument");
            default:
                return usageError(std::string("unknown option '") +
                                  printableText(unknownOptionWord(argv, previous, optopt)) + "'");
        }
    }
    // optind now indexes the first word that is not an option, so argc - optind counts the
    // operands: with "-q in.vgm out.wav", argc is 4 and optind 2, which leaves 2.
    if (auto failure = takeOperands(argc - optind, argv + optind, options))
        return std::move(*failure);
    return options;
}

}  // namespace vrc7opl
