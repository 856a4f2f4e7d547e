#include "player/playback.h"

#include <variant>

#include "player/register_routing.h"
#include "translate/chip_instruments.h"
#include "translate/patches.h"

namespace vrc7opl {

Playback::Playback(PortBus& bus, FileCalls files, PlaybackSettings settings)
    : bus_(bus), port_(bus), reader_(std::move(files)) {
    translation_.instruments = settings.instruments;
}

void startUpMixer(OplPort& port) { port.setMixerFmVolume(); }

void startUpChip(OplPort& port, TranslationState& translation) {
    port.clearAllRegisters();
    afterStartUpSweep(translation, port);
    initPatchTable(translation.patches);
    port.writeRhythmDepth(opl::deepAmAndVibrato);
}

std::optional<Failure> Playback::open(const std::string& path, std::function<bool()> stopCheck) {
    reader_.setStopCheck(std::move(stopCheck));
    return reader_.open(path);
}

PlaybackStep Playback::step() {
    NextEventResult result = reader_.nextEvent();
    if (auto* failure = std::get_if<Failure>(&result))
        return {StepKind::ReadFailed, std::move(*failure), reader_.bytesRead()};
    if (std::holds_alternative<ReadInterrupted>(result)) return {StepKind::Stopped};
    const DumpEvent& event = std::get<DumpEvent>(result);
    switch (event.kind) {
        case DumpEventKind::RegisterWrite:
            ++counts_.registerWrites;
            routeRegisterWrite(translation_, port_, event.registerNumber, event.value);
            return {StepKind::RegisterWrite};
        case DumpEventKind::FrameMark:
            ++counts_.frames;
            // A slow line lets the frame's writes leave before the frame is waited out.
            bus_.frameEnd();
            // Once a frame: a device that is gone ends the run instead of being written on.
            if (auto failure = bus_.failure()) return {StepKind::OutputFailed, *failure};
            return {StepKind::Frame};
        case DumpEventKind::TruncatedPair:
            return {StepKind::TruncatedPair};
        case DumpEventKind::EndOfInput:
            break;
    }
    return {StepKind::End};
}

void Playback::finish() {
    port_.silenceChip();
    bus_.flush();
}

void Playback::close() { reader_.close(); }

std::optional<std::uint64_t> countFrames(const std::string& path, FileCalls files) {
    SilentBus nowhere;
    Playback pass(nowhere, std::move(files));
    if (pass.open(path)) return std::nullopt;
    for (;;) {
        switch (pass.step().kind) {
            case StepKind::End:
                return pass.counts().frames;
            case StepKind::ReadFailed:
            case StepKind::Stopped:
            case StepKind::OutputFailed:
                return std::nullopt;
            case StepKind::RegisterWrite:
            case StepKind::Frame:
            case StepKind::TruncatedPair:
                break;
        }
    }
}

}  // namespace vrc7opl
