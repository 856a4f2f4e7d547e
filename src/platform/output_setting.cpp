/*
 * Turns the text of the output setting into the bus that takes the port writes. parseOutputSetting
 * only sorts the text into a kind and a path; openOutput then creates the file or device and hands
 * the caller a bus to own. An unknown setting is an error with status 2 and a file that cannot be
 * created one with status 1, while a missing audio device only gives a notice and a SilentBus.
 */
#include "platform/output_setting.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/audio_device.h"
#include "platform/card_bus.h"
#include "platform/clock.h"
#include "platform/emulated_card.h"
#include "platform/log_bus.h"
#include "platform/wav_writer.h"

namespace {
constexpr const char* acceptedForms = "audio, wav:PATH, log:PATH or none";

// The card's sample 0 is the program's start, so a WAV file is aligned with the run.
constexpr CardClock programClock{secondsSinceStart, 0.0};

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
}  // namespace

std::variant<OutputSetting, OutputError> parseOutputSetting(std::optional<std::string> value) {
    if (!value || *value == "audio") return OutputSetting{OutputSetting::Kind::Audio, {}};
    if (*value == "none") return OutputSetting{OutputSetting::Kind::None, {}};
    // The prefix is four characters long: "log:a.txt" gives the path "a.txt", and a bare "log:"
    // falls through to the error.
    if (startsWith(*value, "log:") && value->size() > 4)
        return OutputSetting{OutputSetting::Kind::Log, value->substr(4)};
    if (startsWith(*value, "wav:") && value->size() > 4)
        return OutputSetting{OutputSetting::Kind::Wav, value->substr(4)};
    return OutputError{"unknown VRC7OPL_OUTPUT '" + *value + "' (accepted: " + acceptedForms + ")",
                       2};
}

void printNotice(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

std::variant<std::unique_ptr<PortBus>, OutputError> openOutput(const OutputSetting& setting,
                                                               NoticeSink notice) {
    switch (setting.kind) {
        case OutputSetting::Kind::Log: {
            std::FILE* file = std::fopen(setting.path.c_str(), "w");
            if (!file)
                return OutputError{
                    "cannot create log file '" + setting.path + "': " + std::strerror(errno), 1};
            return std::make_unique<LogBus>(file, secondsSinceStart);
        }
        case OutputSetting::Kind::Wav: {
            auto wav = WavWriter::create(setting.path);
            // create gives either a reason or a writer; with the reason ruled out, the std::get
            // below cannot throw.
            if (auto* reason = std::get_if<std::string>(&wav))
                return OutputError{"cannot create WAV file '" + setting.path + "': " + *reason, 1};
            // The first member is the audio device and the second the WAV writer; each kind fills
            // one and leaves the other null.
            CardOutputs outputs{nullptr, std::move(std::get<std::unique_ptr<WavWriter>>(wav))};
            return std::make_unique<CardBus>(makeEmulatedCard(), std::move(outputs), programClock);
        }
        case OutputSetting::Kind::Audio: {
            auto device = AudioDevice::open();
            if (auto* reason = std::get_if<std::string>(&device)) {
                // Like a card that is missing: the run goes on.
                notice("vrc7opl: no audio device (" + *reason + "); playing silently");
                // Leaves the switch, not the function, and so reaches the SilentBus at the end, as
                // None does.
                break;
            }
            CardOutputs outputs{std::move(std::get<std::unique_ptr<AudioDevice>>(device)), nullptr};
            return std::make_unique<CardBus>(makeEmulatedCard(), std::move(outputs), programClock);
        }
        case OutputSetting::Kind::None:
            break;
    }
    return std::make_unique<SilentBus>();
}
