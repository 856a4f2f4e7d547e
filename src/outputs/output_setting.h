#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "card/emulated_card.h"
#include "card/source_level.h"
#include "card/wav_writer.h"
#include "hardware/port_bus.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace vrc7opl {

// Where the port writes go, from the environment variable VRC7OPL_OUTPUT.
struct OutputSetting {
    // Audio: the emulated card on the default audio device; Wav: the emulated card into a
    // WAV file; Log: a log of the port writes; None: no card. The real chips: Port, the
    // card's own I/O ports; Lpt, an OPL2LPT/OPL3LPT on a parallel port; Serial, an OPL2 Audio
    // Board on a serial port.
    enum class Kind { None, Log, Audio, Wav, Port, Lpt, Serial };
    Kind kind = Kind::Audio;
    std::string path;  // Log, Wav: the file; Lpt, Serial: the device
    // All but Log and None: a log of the same port writes into this file as well
    // ("audio,log:PATH", "port,log:PATH"), for timing the player. Empty: none.
    std::string logPath = {};
    // Serial: how long the board takes to boot after the port opens ("serial:DEVICE,wait=S").
    double boardWaitSeconds = 2.0;
    // Wav: the file's rate ("wav:PATH,rate=HZ"); at oplNativeRate the samples are the chip's
    // own, with no conversion.
    int rate = WavWriter::defaultRate;
    // Audio, Wav: the card's chip emulator (VRC7OPL_CORE, set by the caller).
    OplCore core = OplCore::Nuked;
    // Audio, Wav: the 2A03's level against the default balance (VRC7OPL_APU_GAIN, set by the
    // caller).
    SourceLevel apuLevel{};
};

// Port, Lpt or Serial, with or without a log beside: the writes reach a chip whose sound is
// the moment each write arrives.
bool drivesRealChip(const OutputSetting& setting);

// Audio or Wav, with or without a log beside: the emulated card plays the chips it has a source
// of its own for (the 2A03); the other outputs drop their writes.
bool hasEmulatedCard(const OutputSetting& setting);

// `value` is the variable's text, or nullopt when it is unset (then Audio).
std::variant<OutputSetting, Failure> parseOutputSetting(std::optional<std::string> value);

// A refusal (status 2) when a file of the setting, the log or the WAV, is the input at
// `inputPath` (which it would replace), else nothing.
std::optional<Failure> refuseOutputOverInput(const OutputSetting& setting,
                                             const std::string& inputPath);

// Takes a line for stderr that does not end the run (no line end; "vrc7opl: " included).
using NoticeSink = void (*)(const std::string& line);

// Creates the backend; a file that cannot be created is an error naming the path and the reason.
// Audio without a device that opens gives one notice and a bus that plays silently.
std::variant<std::unique_ptr<PortBus>, Failure> openOutput(const OutputSetting& setting,
                                                           NoticeSink notice = printNotice);

}  // namespace vrc7opl
