/*
 * Turns the text of VRC7OPL_OUTPUT into an OutputSetting, and a setting into the bus that takes
 * the port writes. Both steps run on the outputKinds table: parsing matches the text against each
 * row's form and lets the row's parse function read the rest, and opening finds the row again by
 * its name and calls its open function. A ",log:PATH" part is split off before the table is used
 * and becomes a second bus, joined to the first by a TeeBus. Opening creates the log or WAV file,
 * so refuseOutputOverInput has to be asked before openOutput.
 */
#include "outputs/output_setting.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "card/audio_device.h"
#include "card/emulated_card.h"
#include "card/wav_writer.h"
#include "outputs/card_bus.h"
#include "outputs/io_port_bus.h"
#include "outputs/log_bus.h"
#include "outputs/lpt_bus.h"
#include "outputs/serial_bus.h"
#include "outputs/tee_bus.h"
#include "platform/clock.h"
#include "platform/exit_status.h"
#include "platform/printable_text.h"
#include "platform/same_file.h"

namespace vrc7opl {

namespace {
constexpr const char* logBeside = ",log:";
constexpr const char* waitBeside = ",wait=";

// The card's sample 0 is the program's start, so a WAV file is aligned with the run.
constexpr double cardStartsWithProgram = 0.0;

using Opened = std::variant<std::unique_ptr<PortBus>, Failure>;

// "DEVICE" or "DEVICE,wait=SECONDS": seconds from 0 (a board that does not reset) to 60.
std::optional<OutputSetting> parseSerial(OutputSetting setting) {
    const std::string text = setting.path;
    // The last ",wait=" counts, so an earlier one stays part of the device path.
    // "/dev/ttyUSB0,wait=1.5" splits at 12 into the device and "1.5".
    const std::size_t at = text.rfind(waitBeside);
    if (at == std::string::npos) return setting;
    const std::string seconds = text.substr(at + std::strlen(waitBeside));
    char* end = nullptr;
    errno = 0;
    // strtod alone would also take leading spaces, a sign, "inf" and "nan"; asking for a digit
    // first keeps them out. In that case `end` stays null, and the -1 makes the test below return
    // before it reads *end.
    const double value = seconds.empty() || !std::isdigit(static_cast<unsigned char>(seconds[0]))
                             ? -1.0
                             : std::strtod(seconds.c_str(), &end);
    // errno catches numbers too small for a double, such as "1e-999", which the range would let
    // through; *end catches trailing text, as in "2s".
    if (at == 0 || value < 0 || value > 60 || errno != 0 || *end != '\0') return std::nullopt;
    setting.path = text.substr(0, at);
    setting.boardWaitSeconds = value;
    return setting;
}

constexpr const char* rateAfter = ",rate=";
constexpr int minimumWavRate = 8000;
constexpr int maximumWavRate = 192000;

// "PATH,rate=HZ" or "PATH"; nothing for a rate that is not a whole number in range.
std::optional<OutputSetting> parseWav(OutputSetting setting) {
    const std::string text = setting.path;
    const std::size_t split = text.rfind(rateAfter);
    if (split == std::string::npos) return setting;
    const std::string digits = text.substr(split + std::strlen(rateAfter));
    // At most six digits, so the largest value std::stoi can meet is 999999: it fits an int and
    // cannot throw. Signs and spaces are refused here too.
    if (digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    setting.rate = std::stoi(digits);
    setting.path = text.substr(0, split);
    // The range is checked on the number, so "a.wav,rate=7999" is refused and "a.wav,rate=8000" is
    // taken; ",rate=48000" fails for its empty path.
    if (setting.path.empty() || setting.rate < minimumWavRate || setting.rate > maximumWavRate)
        return std::nullopt;
    return setting;
}

// A real chip's backend, or the error that ends the run.
template <typename Bus>
Opened chipOrError(std::variant<std::unique_ptr<Bus>, Failure> opened) {
    if (auto* failure = std::get_if<Failure>(&opened)) return *failure;
    // The variant holds a pointer to the concrete bus, and Opened holds one to PortBus, so the
    // pointer is moved out and converted by hand.
    return std::unique_ptr<PortBus>(std::move(std::get<std::unique_ptr<Bus>>(opened)));
}

Opened openLog(const std::string& path) {
    auto log = LogBus::create(path, secondsSinceStart);
    if (auto* failure = std::get_if<Failure>(&log)) {
        // An interrupted open is passed on as it is, so that the stop keeps its own status and is
        // not reported as a file that cannot be created.
        if (failure->isInterrupted()) return *failure;
        return Failure{"cannot create log file '" + printableText(path) + "': " + failure->message,
                       exit_status::failed, failure->errorNumber};
    }
    return std::unique_ptr<PortBus>(std::move(std::get<std::unique_ptr<LogBus>>(log)));
}

// The card of an Audio or Wav setting: its core, the 2A03 at its level.
EmulatedCard settingCard(const OutputSetting& setting) {
    EmulatedCard card = makeEmulatedCard(setting.core);
    setSourceLevel(card, SoundChip::Apu2a03, setting.apuLevel);
    return card;
}

Opened openWav(const OutputSetting& setting, NoticeSink) {
    auto wav = WavWriter::create(setting.path, setting.rate);
    if (auto* failure = std::get_if<Failure>(&wav)) {
        if (failure->isInterrupted()) return *failure;
        return Failure{"cannot create WAV file '" + printableText(setting.path) +
                       "': " + failure->message};
    }
    auto& writer = std::get<std::unique_ptr<WavWriter>>(wav);
    // `writer` refers to the pointer inside `wav`, and the move into the outputs below leaves it
    // null, so the name has to be set first.
    writer->setShownName(printableText(setting.path));
    CardOutputs outputs{nullptr, std::move(writer)};
    return std::make_unique<CardBus>(settingCard(setting), std::move(outputs),
                                     secondsSinceStart, cardStartsWithProgram);
}

Opened openAudio(const OutputSetting& setting, NoticeSink notice) {
    auto device = AudioDevice::open();
    if (auto* failure = std::get_if<Failure>(&device)) {
        // Like a card that is missing: the run goes on.
        notice("vrc7opl: no audio device (" + failure->message + "); playing silently");
        return std::make_unique<SilentBus>();
    }
    CardOutputs outputs{std::move(std::get<std::unique_ptr<AudioDevice>>(device)), nullptr};
    return std::make_unique<CardBus>(settingCard(setting), std::move(outputs),
                                     secondsSinceStart, cardStartsWithProgram);
}

// One kind of output: how VRC7OPL_OUTPUT names it, what it is, and how it opens.
struct OutputKind {
    std::string_view name;
    // Its form in the accepted-forms text; a form with a ':' takes the rest as its path.
    std::string_view form;
    // Read by drivesRealChip(), as `card` is by hasEmulatedCard(); a new row has to set both,
    // since nothing derives them from the open function.
    bool realChip;
    bool card;
    bool writesFile;  // its path is a file it writes
    bool logBeside;   // ",log:PATH" may follow it
    // Reads what follows the ':' (already in `path`) further; nothing refuses the text.
    std::optional<OutputSetting> (*parse)(OutputSetting setting);
    // A plain function pointer: the table's lambdas capture nothing, so whatever an open needs
    // must come in through `setting` or `notice`.
    Opened (*open)(const OutputSetting& setting, NoticeSink notice);
};

// In the order the accepted-forms text lists them.
const OutputKind outputKinds[] = {
    {"audio", "audio", false, true, false, true, nullptr, openAudio},
    {"wav", "wav:PATH", false, true, true, true, parseWav, openWav},
    {"port", "port", true, false, false, true, nullptr,
     [](const OutputSetting&, NoticeSink) {
         return chipOrError(IoPortBus::open(systemPortIoCalls(), systemSpinClock()));
     }},
    {"lpt", "lpt:DEVICE", true, false, false, true, nullptr,
     [](const OutputSetting& setting, NoticeSink) {
         return chipOrError(LptBus::open(setting.path, systemParportCalls(), systemSpinClock()));
     }},
    {"serial", "serial:DEVICE", true, false, false, true, parseSerial,
     [](const OutputSetting& setting, NoticeSink) {
         return chipOrError(SerialBus::open(setting.path, systemSerialCalls(), systemSpinClock(),
                                            setting.boardWaitSeconds));
     }},
    {"log", "log:PATH", false, false, true, false, nullptr,
     [](const OutputSetting& setting, NoticeSink) { return openLog(setting.path); }},
    {"none", "none", false, false, false, false, nullptr,
     [](const OutputSetting&, NoticeSink) -> Opened { return std::make_unique<SilentBus>(); }},
};

// Returns a pointer into the static table, or null for a name no row has; callers must test for
// null.
const OutputKind* kindNamed(std::string_view name) {
    for (const OutputKind& kind : outputKinds)
        if (kind.name == name) return &kind;
    return nullptr;
}

// "audio, wav:PATH, ... or none; all but log:PATH and none may add ,log:PATH"
std::string acceptedForms() {
    std::string forms;
    std::string without;
    const std::size_t count = std::size(outputKinds);
    for (std::size_t i = 0; i < count; ++i) {
        // No separator before the first form, " or " before the last and ", " between the others:
        // "audio, wav:PATH, ... log:PATH or none". The rows that take no log collect in `without`
        // as "log:PATH and none".
        forms += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(outputKinds[i].form);
        if (!outputKinds[i].logBeside)
            without += (without.empty() ? "" : " and ") + std::string(outputKinds[i].form);
    }
    return forms + "; all but " + without + " may add ,log:PATH";
}

// Reads a setting without a log beside. A form with no ':' has to match the whole text; one with a
// ':' needs its prefix and at least one character after it, so "wav:" alone is refused.
std::optional<OutputSetting> parseSingle(const std::string& text) {
    for (const OutputKind& kind : outputKinds) {
        const std::size_t colon = kind.form.find(':');
        // `kind` in the setting is only a view; it stays valid because the row's name is a string
        // literal.
        OutputSetting setting{kind.name, {}};
        if (colon == std::string_view::npos) {
            if (text != kind.form) continue;
        } else {
            const std::string_view prefix = kind.form.substr(0, colon + 1);
            if (text.rfind(prefix, 0) != 0 || text.size() <= prefix.size()) continue;
            setting.path = text.substr(prefix.size());
        }
        // The first row that matches decides: if its parse function refuses the text, no later row
        // is tried.
        return kind.parse ? kind.parse(std::move(setting)) : setting;
    }
    return std::nullopt;
}

bool takesLogBeside(std::string_view kind) {
    const OutputKind* row = kindNamed(kind);
    return row && row->logBeside;
}
}  // namespace

bool drivesRealChip(const OutputSetting& setting) {
    const OutputKind* row = kindNamed(setting.kind);
    return row && row->realChip;
}

bool hasEmulatedCard(const OutputSetting& setting) {
    const OutputKind* row = kindNamed(setting.kind);
    return row && row->card;
}

std::variant<OutputSetting, Failure> parseOutputSetting(std::optional<std::string> value) {
    if (!value) return OutputSetting{};
    // A log beside the card: the last ",log:" parts the two.
    const std::size_t split = value->rfind(logBeside);
    if (split != std::string::npos) {
        // When the left part cannot take a log, the whole text is tried again below. "log:a,log:b"
        // splits into "log:a" and "b", but a log takes no second log, so it ends as one log file
        // named "a,log:b".
        std::optional<OutputSetting> card = parseSingle(value->substr(0, split));
        const std::string logPath = value->substr(split + std::strlen(logBeside));
        if (card && !logPath.empty() && takesLogBeside(card->kind)) {
            card->logPath = logPath;
            return *card;
        }
    }
    if (std::optional<OutputSetting> setting = parseSingle(*value)) return *setting;
    return Failure{"unknown VRC7OPL_OUTPUT '" + printableText(*value) +
                       "' (accepted: " + acceptedForms() + ")",
                   exit_status::refused};
}

std::optional<Failure> refuseOutputOverInput(const OutputSetting& setting,
                                             const std::string& inputPath) {
    const OutputKind* row = kindNamed(setting.kind);
    const bool writesFile = row && row->writesFile;
    // For lpt and serial, `path` is a device and not a file to be written, so a null stands in for
    // it and is skipped.
    for (const std::string* path : {writesFile ? &setting.path : nullptr, &setting.logPath}) {
        if (path && wouldOverwrite(*path, inputPath))
            return Failure{"will not write over the input: VRC7OPL_OUTPUT names '" +
                               printableText(*path) + "', the file to play",
                           exit_status::refused};
    }
    return std::nullopt;
}

Opened openOutput(const OutputSetting& setting, NoticeSink notice) {
    if (!setting.logPath.empty()) {
        // The log is opened first, so a log that cannot be created ends the run before a device or
        // chip is touched. If the second open fails, returning destroys the log bus.
        auto log = openLog(setting.logPath);
        if (auto* error = std::get_if<Failure>(&log)) return *error;
        OutputSetting card = setting;
        // Without this the call below would come back to this branch and never end; with the log
        // path empty it goes on to the table.
        card.logPath.clear();
        auto bus = openOutput(card, notice);
        if (auto* error = std::get_if<Failure>(&bus)) return *error;
        return std::make_unique<TeeBus>(std::move(std::get<std::unique_ptr<PortBus>>(log)),
                                        std::move(std::get<std::unique_ptr<PortBus>>(bus)));
    }
    const OutputKind* row = kindNamed(setting.kind);
    if (!row) return std::make_unique<SilentBus>();
    return row->open(setting, notice);
}

}  // namespace vrc7opl
