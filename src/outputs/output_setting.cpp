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
constexpr const char* acceptedForms =
    "audio, wav:PATH, port, lpt:DEVICE, serial:DEVICE, log:PATH or none; all but log:PATH and "
    "none may add ,log:PATH";
constexpr const char* logBeside = ",log:";
constexpr const char* waitBeside = ",wait=";

// The card's sample 0 is the program's start, so a WAV file is aligned with the run.
constexpr double cardStartsWithProgram = 0.0;

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "DEVICE" or "DEVICE,wait=SECONDS": seconds from 0 (a board that does not reset) to 60.
std::optional<OutputSetting> parseSerial(const std::string& text) {
    OutputSetting setting{OutputSetting::Kind::Serial, text};
    const std::size_t at = text.rfind(waitBeside);
    if (at == std::string::npos) return setting;
    const std::string seconds = text.substr(at + std::strlen(waitBeside));
    char* end = nullptr;
    errno = 0;
    const double value = seconds.empty() || !std::isdigit(static_cast<unsigned char>(seconds[0]))
                             ? -1.0
                             : std::strtod(seconds.c_str(), &end);
    if (at == 0 || value < 0 || value > 60 || errno != 0 || *end != '\0') return std::nullopt;
    setting.path = text.substr(0, at);
    setting.boardWaitSeconds = value;
    return setting;
}

constexpr const char* rateAfter = ",rate=";
constexpr int minimumWavRate = 8000;
constexpr int maximumWavRate = 192000;

// "PATH,rate=HZ" or "PATH"; nothing for a rate that is not a whole number in range.
std::optional<OutputSetting> parseWav(const std::string& text) {
    OutputSetting setting{OutputSetting::Kind::Wav, text};
    const std::size_t split = text.rfind(rateAfter);
    if (split == std::string::npos) return setting;
    const std::string digits = text.substr(split + std::strlen(rateAfter));
    if (digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    setting.rate = std::stoi(digits);
    setting.path = text.substr(0, split);
    if (setting.path.empty() || setting.rate < minimumWavRate || setting.rate > maximumWavRate)
        return std::nullopt;
    return setting;
}

std::optional<OutputSetting> parseSingle(const std::string& text) {
    if (text == "audio") return OutputSetting{OutputSetting::Kind::Audio, {}};
    if (text == "none") return OutputSetting{OutputSetting::Kind::None, {}};
    if (startsWith(text, "log:") && text.size() > 4)
        return OutputSetting{OutputSetting::Kind::Log, text.substr(4)};
    if (startsWith(text, "wav:") && text.size() > 4) return parseWav(text.substr(4));
    if (text == "port") return OutputSetting{OutputSetting::Kind::Port, {}};
    if (startsWith(text, "lpt:") && text.size() > 4)
        return OutputSetting{OutputSetting::Kind::Lpt, text.substr(4)};
    if (startsWith(text, "serial:") && text.size() > 7) return parseSerial(text.substr(7));
    return std::nullopt;
}

bool takesLogBeside(OutputSetting::Kind kind) {
    return kind != OutputSetting::Kind::Log && kind != OutputSetting::Kind::None;
}

// A real chip's backend, or the error that ends the run.
template <typename Bus>
std::variant<std::unique_ptr<PortBus>, Failure> chipOrError(
    std::variant<std::unique_ptr<Bus>, Failure> opened) {
    if (auto* failure = std::get_if<Failure>(&opened)) return *failure;
    return std::unique_ptr<PortBus>(std::move(std::get<std::unique_ptr<Bus>>(opened)));
}

std::variant<std::unique_ptr<PortBus>, Failure> openLog(const std::string& path) {
    auto log = LogBus::create(path, secondsSinceStart);
    if (auto* failure = std::get_if<Failure>(&log)) {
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
}  // namespace

bool hasEmulatedCard(const OutputSetting& setting) {
    return setting.kind == OutputSetting::Kind::Audio || setting.kind == OutputSetting::Kind::Wav;
}

bool drivesRealChip(const OutputSetting& setting) {
    return setting.kind == OutputSetting::Kind::Port || setting.kind == OutputSetting::Kind::Lpt ||
           setting.kind == OutputSetting::Kind::Serial;
}

std::variant<OutputSetting, Failure> parseOutputSetting(std::optional<std::string> value) {
    if (!value) return OutputSetting{OutputSetting::Kind::Audio, {}};
    // A log beside the card: the last ",log:" parts the two.
    const std::size_t split = value->rfind(logBeside);
    if (split != std::string::npos) {
        std::optional<OutputSetting> card = parseSingle(value->substr(0, split));
        const std::string logPath = value->substr(split + std::strlen(logBeside));
        if (card && !logPath.empty() && takesLogBeside(card->kind)) {
            card->logPath = logPath;
            return *card;
        }
    }
    if (std::optional<OutputSetting> setting = parseSingle(*value)) return *setting;
    return Failure{
        "unknown VRC7OPL_OUTPUT '" + printableText(*value) + "' (accepted: " + acceptedForms + ")",
        exit_status::refused};
}

std::optional<Failure> refuseOutputOverInput(const OutputSetting& setting,
                                             const std::string& inputPath) {
    const bool writesFile =
        setting.kind == OutputSetting::Kind::Log || setting.kind == OutputSetting::Kind::Wav;
    for (const std::string* path : {writesFile ? &setting.path : nullptr, &setting.logPath}) {
        if (path && wouldOverwrite(*path, inputPath))
            return Failure{"will not write over the input: VRC7OPL_OUTPUT names '" +
                               printableText(*path) + "', the file to play",
                           exit_status::refused};
    }
    return std::nullopt;
}

std::variant<std::unique_ptr<PortBus>, Failure> openOutput(const OutputSetting& setting,
                                                           NoticeSink notice) {
    if (!setting.logPath.empty()) {
        auto log = openLog(setting.logPath);
        if (auto* error = std::get_if<Failure>(&log)) return *error;
        OutputSetting card = setting;
        card.logPath.clear();
        auto bus = openOutput(card, notice);
        if (auto* error = std::get_if<Failure>(&bus)) return *error;
        return std::make_unique<TeeBus>(std::move(std::get<std::unique_ptr<PortBus>>(log)),
                                        std::move(std::get<std::unique_ptr<PortBus>>(bus)));
    }
    switch (setting.kind) {
        case OutputSetting::Kind::Log:
            return openLog(setting.path);
        case OutputSetting::Kind::Wav: {
            auto wav = WavWriter::create(setting.path, setting.rate);
            if (auto* failure = std::get_if<Failure>(&wav)) {
                if (failure->isInterrupted()) return *failure;
                return Failure{"cannot create WAV file '" + printableText(setting.path) +
                               "': " + failure->message};
            }
            auto& writer = std::get<std::unique_ptr<WavWriter>>(wav);
            writer->setShownName(printableText(setting.path));
            CardOutputs outputs{nullptr, std::move(writer)};
            return std::make_unique<CardBus>(settingCard(setting), std::move(outputs),
                                             secondsSinceStart, cardStartsWithProgram);
        }
        case OutputSetting::Kind::Audio: {
            auto device = AudioDevice::open();
            if (auto* failure = std::get_if<Failure>(&device)) {
                // Like a card that is missing: the run goes on.
                notice("vrc7opl: no audio device (" + failure->message + "); playing silently");
                break;
            }
            CardOutputs outputs{std::move(std::get<std::unique_ptr<AudioDevice>>(device)), nullptr};
            return std::make_unique<CardBus>(settingCard(setting), std::move(outputs),
                                             secondsSinceStart, cardStartsWithProgram);
        }
        case OutputSetting::Kind::Port:
            return chipOrError(IoPortBus::open(systemPortIoCalls(), systemSpinClock()));
        case OutputSetting::Kind::Lpt:
            return chipOrError(LptBus::open(setting.path, systemParportCalls(), systemSpinClock()));
        case OutputSetting::Kind::Serial:
            return chipOrError(SerialBus::open(setting.path, systemSerialCalls(), systemSpinClock(),
                                               setting.boardWaitSeconds));
        case OutputSetting::Kind::None:
            break;
    }
    return std::make_unique<SilentBus>();
}

}  // namespace vrc7opl
