#include "outputs/output_setting.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "card/audio_device.h"
#include "card/emulated_card.h"
#include "card/wav_writer.h"
#include "outputs/card_bus.h"
#include "outputs/io_port_bus.h"
#include "outputs/log_bus.h"
#include "outputs/lpt_bus.h"
#include "outputs/serial_bus.h"
#include "platform/clock.h"

namespace vrc7opl {

namespace {
constexpr const char* acceptedForms =
    "audio, wav:PATH, port, lpt:DEVICE, serial:DEVICE, log:PATH or none; all but log:PATH and "
    "none may add ,log:PATH";
constexpr const char* logBeside = ",log:";

// The card's sample 0 is the program's start, so a WAV file is aligned with the run.
constexpr CardClock programClock{secondsSinceStart, 0.0};

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::optional<OutputSetting> parseSingle(const std::string& text) {
    if (text == "audio") return OutputSetting{OutputSetting::Kind::Audio, {}};
    if (text == "none") return OutputSetting{OutputSetting::Kind::None, {}};
    if (startsWith(text, "log:") && text.size() > 4)
        return OutputSetting{OutputSetting::Kind::Log, text.substr(4)};
    if (startsWith(text, "wav:") && text.size() > 4)
        return OutputSetting{OutputSetting::Kind::Wav, text.substr(4)};
    if (text == "port") return OutputSetting{OutputSetting::Kind::Port, {}};
    if (startsWith(text, "lpt:") && text.size() > 4)
        return OutputSetting{OutputSetting::Kind::Lpt, text.substr(4)};
    if (startsWith(text, "serial:") && text.size() > 7)
        return OutputSetting{OutputSetting::Kind::Serial, text.substr(7)};
    return std::nullopt;
}

bool takesLogBeside(OutputSetting::Kind kind) {
    return kind != OutputSetting::Kind::Log && kind != OutputSetting::Kind::None;
}

// A real chip's backend, or the error that ends the run.
template <typename Bus>
std::variant<std::unique_ptr<PortBus>, OutputError> chipOrError(
    std::variant<std::unique_ptr<Bus>, std::string> opened) {
    if (auto* reason = std::get_if<std::string>(&opened)) return OutputError{*reason, 1};
    return std::unique_ptr<PortBus>(std::move(std::get<std::unique_ptr<Bus>>(opened)));
}

// Writes to both buses, the log first: a log beside the card.
class TeeBus final : public PortBus {
  public:
    TeeBus(std::unique_ptr<PortBus> log, std::unique_ptr<PortBus> card)
        : log_(std::move(log)), card_(std::move(card)) {}
    void write(std::uint16_t port, std::uint8_t value) override {
        log_->write(port, value);
        card_->write(port, value);
    }
    void flush() override {
        log_->flush();
        card_->flush();
    }
    std::string failure() const override {
        std::string reason = log_->failure();
        return reason.empty() ? card_->failure() : reason;
    }
    void frameEnd() override {
        log_->frameEnd();
        card_->frameEnd();
    }
    void suspend() override {
        log_->suspend();
        card_->suspend();
    }
    void resume() override {
        log_->resume();
        card_->resume();
    }

  private:
    std::unique_ptr<PortBus> log_;
    std::unique_ptr<PortBus> card_;
};

std::variant<std::unique_ptr<PortBus>, OutputError> openLog(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return OutputError{"cannot create log file '" + path + "': " + std::strerror(errno), 1};
    return std::make_unique<LogBus>(file, secondsSinceStart);
}
}  // namespace

std::variant<OutputSetting, OutputError> parseOutputSetting(std::optional<std::string> value) {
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
    return OutputError{"unknown VRC7OPL_OUTPUT '" + *value + "' (accepted: " + acceptedForms + ")",
                       2};
}

void printNotice(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

std::variant<std::unique_ptr<PortBus>, OutputError> openOutput(const OutputSetting& setting,
                                                               NoticeSink notice) {
    if (!setting.logPath.empty()) {
        auto log = openLog(setting.logPath);
        if (auto* error = std::get_if<OutputError>(&log)) return *error;
        OutputSetting card = setting;
        card.logPath.clear();
        auto bus = openOutput(card, notice);
        if (auto* error = std::get_if<OutputError>(&bus)) return *error;
        return std::make_unique<TeeBus>(std::move(std::get<std::unique_ptr<PortBus>>(log)),
                                        std::move(std::get<std::unique_ptr<PortBus>>(bus)));
    }
    switch (setting.kind) {
        case OutputSetting::Kind::Log:
            return openLog(setting.path);
        case OutputSetting::Kind::Wav: {
            auto wav = WavWriter::create(setting.path);
            if (auto* reason = std::get_if<std::string>(&wav))
                return OutputError{"cannot create WAV file '" + setting.path + "': " + *reason, 1};
            CardOutputs outputs{nullptr, std::move(std::get<std::unique_ptr<WavWriter>>(wav))};
            return std::make_unique<CardBus>(makeEmulatedCard(), std::move(outputs), programClock);
        }
        case OutputSetting::Kind::Audio: {
            auto device = AudioDevice::open();
            if (auto* reason = std::get_if<std::string>(&device)) {
                // Like a card that is missing: the run goes on.
                notice("vrc7opl: no audio device (" + *reason + "); playing silently");
                break;
            }
            CardOutputs outputs{std::move(std::get<std::unique_ptr<AudioDevice>>(device)), nullptr};
            return std::make_unique<CardBus>(makeEmulatedCard(), std::move(outputs), programClock);
        }
        case OutputSetting::Kind::Port:
            return chipOrError(IoPortBus::open(systemPortIoCalls(), systemSpinClock()));
        case OutputSetting::Kind::Lpt:
            return chipOrError(LptBus::open(setting.path, systemParportCalls(), systemSpinClock()));
        case OutputSetting::Kind::Serial:
            return chipOrError(
                SerialBus::open(setting.path, systemSerialCalls(), systemSpinClock()));
        case OutputSetting::Kind::None:
            break;
    }
    return std::make_unique<SilentBus>();
}

}  // namespace vrc7opl
