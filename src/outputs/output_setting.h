#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "card/emulated_card.h"
#include "card/source_level.h"
#include "card/wav_writer.h"
#include "hardware/port_bus.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace vrc7opl {

// Where the port writes go, from the environment variable VRC7OPL_OUTPUT. Each kind is one row
// of the table in output_setting.cpp: its form, what it is, and how its backend opens.
struct OutputSetting {
    // The row's name: "audio", the emulated card on the default audio device; "wav", the
    // emulated card into a WAV file; "log", a log of the port writes; "none", no card. The
    // real chips: "port", the card's own I/O ports; "lpt", an OPL2LPT/OPL3LPT on a parallel
    // port; "serial", an OPL2 Audio Board on a serial port.
    std::string_view kind = "audio";
    std::string path;  // log, wav: the file; lpt, serial: the device
    // All but log and none: a log of the same port writes into this file as well
    // ("audio,log:PATH", "port,log:PATH"), for timing the player. Empty: none.
    std::string logPath = {};
    // serial: how long the board takes to boot after the port opens ("serial:DEVICE,wait=S").
    double boardWaitSeconds = 2.0;
    // wav: the file's rate ("wav:PATH,rate=HZ"); at oplNativeRate the samples are the chip's
    // own, with no conversion.
    int rate = WavWriter::defaultRate;
    // audio, wav: the card's chip emulator (VRC7OPL_CORE, set by the caller).
    OplCore core = OplCore::Nuked;
    // audio, wav: the 2A03's level against the default balance (VRC7OPL_APU_GAIN, set by the
    // caller).
    SourceLevel apuLevel{};
};

// A real chip, with or without a log beside: the writes reach a chip whose sound is the moment
// each write arrives.
bool drivesRealChip(const OutputSetting& setting);
// The emulated card plays the writes (audio, wav, with or without a log beside): the chips it
// plays with sources of their own (the 2A03) are heard only there.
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
