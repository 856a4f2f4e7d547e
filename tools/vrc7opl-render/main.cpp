// vrc7opl-render: a register dump to a WAV file in virtual time, as fast as the machine allows.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <variant>

#include "card/emulated_card.h"
#include "card/wav_writer.h"
#include "fade_sink.h"
#include "options.h"
#include "outputs/log_bus.h"
#include "outputs/virtual_card_bus.h"
#include "platform/clock.h"
#include "platform/exit_status.h"
#include "platform/failure.h"
#include "platform/signals.h"
#include "platform/temporary_output.h"
#include "player/failure_report.h"
#include "player/playback.h"
#include "progress.h"

namespace vrc7opl {

namespace {
constexpr double framesPerSecond = 60.0;

Failure cannot(const char* verb, const std::string& path, const std::string& reason) {
    return Failure{std::string("cannot ") + verb + " '" + path + "': " + reason};
}

// A VGM's failure says where in the file it lies.
std::string inputFailureText(const std::string& reason, std::string_view module,
                             std::uint64_t byteOffset) {
    if (module != vgmReadModule) return reason;
    char at[32];
    std::snprintf(at, sizeof at, " (at byte 0x%llX)", static_cast<unsigned long long>(byteOffset));
    return reason + at;
}

int fail(const Failure& failure) {
    std::fprintf(stderr, "vrc7opl-render: %s\n", failure.message.c_str());
    return failure.exitStatus;
}

std::uint64_t fileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

std::int64_t framePosition(std::uint64_t frame) {
    return samplePosition(static_cast<double>(frame) / framesPerSecond);
}

// Where a render goes: the WAV file under its temporary name, and the port log if asked for.
struct RenderFiles {
    std::unique_ptr<TemporaryOutput> output;
    std::unique_ptr<WavWriter> wav;
    std::unique_ptr<PortBus> portLog;
};

// The port log's time column is the music's time: `frames` is the frame count so far.
std::variant<RenderFiles, Failure> createFiles(const RenderOptions& options,
                                               const std::uint64_t& frames) {
    RenderFiles files;
    files.output = std::make_unique<TemporaryOutput>(options.outputPath);
    if (!files.output->created()) return cannot("create", options.outputPath, std::strerror(errno));
    auto created = WavWriter::create(files.output->path(), options.rate);
    if (const auto* failure = std::get_if<Failure>(&created))
        return cannot("create", options.outputPath, failure->message);
    files.wav = std::move(std::get<std::unique_ptr<WavWriter>>(created));
    if (!options.portLogPath.empty()) {
        std::FILE* file = std::fopen(options.portLogPath.c_str(), "w");
        if (!file) return cannot("create", options.portLogPath, std::strerror(errno));
        files.portLog = std::make_unique<LogBus>(
            file, [&frames] { return static_cast<double>(frames) / framesPerSecond; });
    }
    return files;
}

// A looped VGM ends after its loops and a fade-out of this length.
constexpr double fadeSeconds = 5.0;

// Where a looped VGM ends: `loops` passes of the loop, then the fade.
struct LoopEnd {
    bool looped = false;
    FadeSink& fade;
    std::uint64_t endFrame = 0;

    // After every step: true when the render is done. The reader goes back to the loop offset
    // right after the pass's last frame, so the fade starts at the music position of that frame.
    bool afterStep(const Playback& playback, std::uint64_t frames, int loops) {
        if (!looped) return false;
        if (fade.started()) return frames >= endFrame;
        if (playback.loopsCompleted() < static_cast<std::uint64_t>(loops)) return false;
        fade.startAt(framePosition(frames));
        endFrame = frames + static_cast<std::uint64_t>(fadeSeconds * framesPerSecond);
        return false;
    }
};

// Plays the opened input to its end, one frame of the card at every frame step. Nothing when
// it played to the end, else the exit status.
std::optional<int> playAll(Playback& playback, VirtualCardBus& bus, std::uint64_t& frames,
                           const RenderOptions& options, ProgressBar& progress, LoopEnd& loopEnd) {
    for (;;) {
        const PlaybackStep step = playback.step();
        if (step.kind == StepKind::End) return std::nullopt;
        if (step.kind == StepKind::ReadFailed)
            return fail(
                cannot("read", options.dumpPath,
                       inputFailureText(step.failure.message, step.module, step.byteOffset)));
        if (step.kind == StepKind::OutputFailed)
            return fail(cannot("write", options.portLogPath, step.failure.message));
        if (step.kind == StepKind::Stopped || pendingStopSignal() != 0)
            return exit_status::terminatedBy(pendingStopSignal());
        if (step.kind == StepKind::Frame) {
            bus.advanceTo(framePosition(++frames));
            progress.update(playback.bytesRead(), secondsSinceStart());
        }
        if (loopEnd.afterStep(playback, frames, options.loops)) return std::nullopt;
    }
}

// The file ends when the final sweep's sound has decayed: exactly frames x rate / 60 samples
// of music, then rate / 4 samples of the sweep. Nothing when all is written, else a failure.
std::optional<Failure> endFiles(RenderFiles& files, VirtualCardBus& bus, std::uint64_t frames,
                                const RenderOptions& options) {
    bus.advanceTo(framePosition(frames) + samplePosition(stopDecaySeconds));
    bus.renderToPosition();
    files.wav->setLength(static_cast<std::int64_t>(frames) * options.rate / 60 +
                         static_cast<std::int64_t>(options.rate * stopDecaySeconds));
    if (const auto failure = files.wav->finish())
        return cannot("write", options.outputPath, failure->message);
    bus.flush();
    if (const auto failure = bus.failure())
        return cannot("write", options.portLogPath, failure->message);
    if (!files.output->commitAs(options.outputPath))
        return cannot("create", options.outputPath, std::strerror(errno));
    return std::nullopt;
}

void printSummary(const PlaybackCounts& counts, double took, const InputInfo& info) {
    const double musicSeconds = static_cast<double>(counts.frames) / framesPerSecond;
    const std::string tag = info.gd3 ? gd3Summary(*info.gd3) : std::string();
    std::fprintf(stderr,
                 "vrc7opl-render: %llu frames, %.2f s of music, %llu register writes, "
                 "%.0fx real time%s%s\n",
                 static_cast<unsigned long long>(counts.frames), musicSeconds,
                 static_cast<unsigned long long>(counts.registerWrites),
                 took > 0 ? musicSeconds / took : 0.0, tag.empty() ? "" : ": ", tag.c_str());
}

int render(const RenderOptions& options) {
    const double start = secondsSinceStart();
    EmulatedCard card = makeEmulatedCard(options.core);
    VirtualCardBus bus(card);
    Playback playback(bus);
    playback.setLoopReplay(true);
    // The dump first: when it is missing, no file is made.
    if (const auto failure =
            playback.open(options.dumpPath, [] { return pendingStopSignal() != 0; })) {
        if (pendingStopSignal() != 0) return exit_status::terminatedBy(pendingStopSignal());
        return fail(
            cannot("read", options.dumpPath,
                   inputFailureText(failure->reason, failure->module, failure->byteOffset)));
    }
    const InputInfo info = playback.inputInfo();
    if (info.ym2413)
        std::fprintf(stderr, "vrc7opl-render: %s\n", ym2413Notice(options.dumpPath).c_str());
    std::uint64_t frames = 0;
    auto created = createFiles(options, frames);
    if (const auto* failure = std::get_if<Failure>(&created)) return fail(*failure);
    RenderFiles& files = std::get<RenderFiles>(created);
    FadeSink fade(*files.wav, samplePosition(fadeSeconds));
    LoopEnd loopEnd{info.looped, fade};
    bus.connect(fade, std::move(files.portLog));

    ProgressBar progress(!options.quiet && ::isatty(STDERR_FILENO) == 1, fileSize(options.dumpPath),
                         start);
    playback.startUpMixer();
    playback.startUpChip();
    const std::optional<int> stopped = playAll(playback, bus, frames, options, progress, loopEnd);
    progress.finish();
    if (stopped) return *stopped;
    playback.finish();
    if (const auto failure = endFiles(files, bus, frames, options)) return fail(*failure);
    if (!options.quiet) printSummary(playback.counts(), secondsSinceStart() - start, info);
    return exit_status::played;
}
}  // namespace

int programMain(int argc, char** argv) {
    const ParsedCommandLine parsed = parseRenderCommandLine(argc, argv);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "vrc7opl-render: %s\nTry 'vrc7opl-render --help'.\n",
                     error->message.c_str());
        return exit_status::refused;
    }
    if (const auto* request = std::get_if<InfoRequest>(&parsed)) {
        if (*request == InfoRequest::Help)
            std::fputs(renderUsage, stdout);
        else
            std::printf("vrc7opl-render %s\n", VRC7OPL_VERSION);
        return exit_status::played;
    }
    installStopSignalHandlers();
    return render(std::get<RenderOptions>(parsed));
}

}  // namespace vrc7opl

int main(int argc, char** argv) { return vrc7opl::programMain(argc, argv); }
