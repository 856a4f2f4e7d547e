#include "player/playback.h"

#include <cerrno>

#include "input/input_file.h"
#include "platform/open_failure.h"
#include "player/failure_report.h"
#include "translate/instrument_handlers.h"
#include "translate/patches.h"
#include "translate/register_routing.h"

namespace vrc7opl {

namespace {
// The magic of a VGM is the longest that tells a format.
constexpr std::size_t formatBytes = 4;
constexpr std::size_t firstReadSize = 64 * 1024;

// Stops with ReadInterrupted's reason.
const std::string interrupted = "Interrupted";
}  // namespace

std::string ym2413Notice(std::string_view fileName) {
    return std::string(fileName) + " is a YM2413 song; playing its six melody channels as a VRC7";
}

std::vector<std::string> inputNotices(const InputInfo& info, std::string_view fileName) {
    std::vector<std::string> lines;
    if (info.gd3) {
        if (std::string summary = gd3Summary(*info.gd3); !summary.empty())
            lines.push_back(std::move(summary));
    }
    if (info.ym2413) lines.push_back(ym2413Notice(fileName));
    return lines;
}

Playback::Playback(PortBus& bus, FileCalls files, PlaybackSettings settings)
    : bus_(bus), port_(bus), files_(std::move(files)) {
    translation_.instruments = settings.instruments;
}

void startUpMixer(OplPort& port) { port.setMixerFmVolume(); }

void startUpChip(OplPort& port, TranslationState& translation) {
    port.clearAllRegisters();
    afterStartUpSweep(translation, port);
    initPatchTable(translation.patches);
    port.writeRhythmDepth(opl::deepAmAndVibrato);
}

std::optional<InputFailure> Playback::open(const std::string& path,
                                           std::function<bool()> stopCheck) {
    close();
    reader_.emplace<std::monostate>();
    auto opened = openInputFile(files_, path);
    if (auto* failure = std::get_if<Failure>(&opened))
        return InputFailure{std::move(failure->message), openFailureModule, 0,
                            failure->errorNumber};
    const int fd = std::get<int>(opened);

    // The first bytes tell the format; the reader gets them back, so that the file is opened
    // once (a FIFO gives its bytes only once).
    std::vector<std::uint8_t> first(firstReadSize);
    std::size_t length = 0;
    while (length < formatBytes) {
        const ssize_t got = files_.read(fd, first.data() + length, first.size() - length);
        if (got > 0) {
            length += static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0) break;
        const int error = errno;
        if (error == EINTR && !(stopCheck && stopCheck())) continue;
        files_.close(fd);
        if (error == EINTR) return InputFailure{interrupted, openFailureModule, 0};
        return InputFailure{std::string(readFailureReason(error)), readFailureModule, length,
                            error};
    }
    first.resize(length);
    const InputFormat format = detectInputFormat(first);
    FileCalls resumed = resumedFileCalls(files_, fd, std::move(first));
    if (format == InputFormat::RegisterDump) {
        DumpReader& reader = reader_.emplace<DumpReader>(std::move(resumed));
        reader.setStopCheck(std::move(stopCheck));
        if (auto failure = reader.open(path))
            return InputFailure{std::move(failure->message), openFailureModule, 0,
                                failure->errorNumber};
        return std::nullopt;
    }
    VgmReader& reader = reader_.emplace<VgmReader>(std::move(resumed));
    reader.setStopCheck(std::move(stopCheck));
    reader.setLoopReplay(loopReplay_);
    if (auto failure = reader.open(path)) {
        reader.close();
        return InputFailure{std::move(failure->message), vgmReadModule, reader.failureOffset()};
    }
    return std::nullopt;
}

PlaybackStep Playback::step() {
    NextEventResult result = std::visit(
        [](auto& reader) -> NextEventResult {
            if constexpr (std::is_same_v<std::decay_t<decltype(reader)>, std::monostate>)
                return DumpEvent{DumpEventKind::EndOfInput};
            else
                return reader.nextEvent();
        },
        reader_);
    if (auto* failure = std::get_if<Failure>(&result)) {
        if (const auto* vgm = std::get_if<VgmReader>(&reader_))
            return {StepKind::ReadFailed, std::move(*failure), vgm->failureOffset(), vgmReadModule};
        return {StepKind::ReadFailed, std::move(*failure), bytesRead(), readFailureModule};
    }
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

std::uint64_t Playback::bytesRead() const {
    if (const auto* dump = std::get_if<DumpReader>(&reader_)) return dump->bytesRead();
    if (const auto* vgm = std::get_if<VgmReader>(&reader_)) return vgm->bytesRead();
    return 0;
}

InputInfo Playback::inputInfo() const {
    InputInfo info;
    if (const auto* vgm = std::get_if<VgmReader>(&reader_)) {
        info.format = InputFormat::Vgm;
        info.gd3 = vgm->info().gd3;
        info.ym2413 = !vgm->info().header.vrc7;
        info.looped = vgm->info().header.loopStart != 0;
    }
    return info;
}

std::uint64_t Playback::loopsCompleted() const {
    const auto* vgm = std::get_if<VgmReader>(&reader_);
    return vgm ? vgm->loopsCompleted() : 0;
}

void Playback::finish() {
    port_.silenceChip();
    bus_.flush();
}

void Playback::close() {
    if (auto* dump = std::get_if<DumpReader>(&reader_)) dump->close();
    if (auto* vgm = std::get_if<VgmReader>(&reader_)) vgm->close();
}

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
