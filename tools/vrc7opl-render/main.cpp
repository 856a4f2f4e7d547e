// vrc7opl-render: a register dump, VGM or NSF file in virtual time, as fast as the machine
// allows, to a WAV file of the emulated card's sound or to a VGM, VGZ or DRO file of its OPL
// writes, with a port log beside it when asked.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <variant>

#include "capture_output.h"
#include "card/background_sink.h"
#include "card/emulated_card.h"
#include "card/source_level.h"
#include "card/wav_writer.h"
#include "fade_sink.h"
#include "input/failure_text.h"
#include "input/no_writes_notice.h"
#include "input/nsf_settings.h"
#include "input/open_input.h"
#include "options.h"
#include "outputs/log_bus.h"
#include "outputs/virtual_card_bus.h"
#include "platform/clock.h"
#include "platform/exit_status.h"
#include "platform/failure.h"
#include "platform/failure_printer.h"
#include "platform/printable_text.h"
#include "platform/same_file.h"
#include "platform/signals.h"
#include "platform/temporary_output.h"
#include "player/playback.h"
#include "progress.h"

namespace vrc7opl {

namespace {

// The dump that cannot be opened or read: in the system's own words where the OS refused it, and
// for a bad VGM where in the file the fault lies.
Failure cannotRead(const std::string& path, const Failure& failure) {
    return Failure{cannotReadLine(path, failure), failure.exitStatus};
}

// A stop signal that cut an open short ends the run with its status, unreported.
int fail(const Failure& failure) {
    if (failure.isInterrupted()) return failure.exitStatus;
    return printFailure("vrc7opl-render", failure);
}

bool stopRequested() { return pendingStopSignal() != 0; }

// The card's sample at a music time, rounded once from the start, so that no wait's rounding
// adds up.
std::int64_t musicPosition(Ticks music) {
    return static_cast<std::int64_t>(nearestUnitsAt(music, oplNativeRate));
}

// The length rule: the whole samples of music (a dump's frames x rate / 60), then rate / 4
// samples in which the final sweep's sound decays.
std::int64_t wavLength(Ticks music, int rate) {
    return static_cast<std::int64_t>(unitsAt(music, static_cast<std::uint64_t>(rate))) +
           static_cast<std::int64_t>(rate * stopDecaySeconds);
}

// An NSF's song and its longest length.
NsfOptions nsfOptions(const RenderOptions& options) {
    return NsfOptions{options.track, options.seconds, true, options.secondsGiven};
}

// "-" as the output: a WAV on standard output, which cannot be rewritten at the end. Its
// length is known ahead when the dump is a file (`music`, from a quick pass that plays it as
// the render will, a looped VGM's passes and fade included); a dump on a pipe gets the
// streaming form.
std::variant<std::unique_ptr<WavWriter>, Failure> createStdoutWav(const RenderOptions& options,
                                                                  std::optional<Ticks> music) {
    if (::isatty(STDOUT_FILENO) == 1)
        return Failure{"will not write a WAV to a terminal: name a file, or send - to a pipe",
                       exit_status::refused};
    const std::optional<std::int64_t> length =
        music ? std::optional(wavLength(*music, options.rate)) : std::nullopt;
    auto created = WavWriter::createStream(STDOUT_FILENO, options.rate, length);
    if (const auto* failure = std::get_if<Failure>(&created))
        return cannot("write", "-", failure->message);
    return created;
}

// Where a render goes: the WAV file under its temporary name (none on standard output), and
// the port log if asked for.
struct RenderFiles {
    std::unique_ptr<TemporaryOutput> output;
    std::unique_ptr<WavWriter> wav;
    std::unique_ptr<PortBus> portLog;
};

// The port log's time column is the music's time: `music` is the music time so far.
// `length`, the music's where it is known ahead, makes a WAV whose data pass 4 GiB an RF64.
std::variant<RenderFiles, Failure> createFiles(const RenderOptions& options, const Ticks& music,
                                               std::optional<Ticks> length) {
    RenderFiles files;
    if (options.outputPath == "-") {
        auto created = createStdoutWav(options, length);
        if (const auto* failure = std::get_if<Failure>(&created)) return *failure;
        files.wav = std::move(std::get<std::unique_ptr<WavWriter>>(created));
    } else {
        files.output = std::make_unique<TemporaryOutput>(options.outputPath);
        if (!files.output->created())
            return cannot("create", options.outputPath, std::strerror(errno));
        auto created = WavWriter::create(
            files.output->path(), options.rate,
            length ? std::optional(wavLength(*length, options.rate)) : std::nullopt);
        if (const auto* failure = std::get_if<Failure>(&created))
            return cannot("create", options.outputPath, failure->message);
        files.wav = std::move(std::get<std::unique_ptr<WavWriter>>(created));
    }
    if (!options.portLogPath.empty()) {
        auto log = openPortLog(options.portLogPath, music);
        if (auto* failure = std::get_if<Failure>(&log)) return *failure;
        files.portLog = std::move(std::get<std::unique_ptr<PortBus>>(log));
    }
    return files;
}

// A looped VGM ends after its loops and a fade-out of this length.
constexpr double fadeSeconds = 5.0;

// Where a looped VGM ends: `loops` passes of the loop, then the fade (in a WAV; the other
// outputs take the same time, unfaded).
struct LoopEnd {
    bool looped = false;
    FadeSink* fade = nullptr;
    bool fading = false;
    Ticks endMusic = 0;

    // After every step: true when the render is done. The reader goes back to the loop offset
    // right after the pass's last wait, so the fade starts at the music time of its end.
    bool afterStep(const Playback& playback, Ticks music, int loops) {
        if (!looped) return false;
        if (fading) return music >= endMusic;
        if (playback.loopsCompleted() < static_cast<std::uint64_t>(loops)) return false;
        if (fade) fade->startAt(musicPosition(music));
        fading = true;
        endMusic = music + static_cast<Ticks>(fadeSeconds) * ticksPerSecond;
        return false;
    }
};

// The music time of the input at `path`, for the progress bar's total: a quick pass that
// plays it as the render will, a looped VGM's every pass and its fade included.
std::optional<Ticks> musicLength(const std::string& path, const RenderOptions& options) {
    SilentBus nowhere;
    Playback pass(nowhere, systemFileCalls(), {std::nullopt, nsfOptions(options)});
    pass.setLoopReplay(true);
    // A stop signal during the pass ends it, and the run then ends at once.
    if (pass.open(path, stopRequested)) return std::nullopt;
    LoopEnd loopEnd{pass.inputInfo().looped};
    for (;;) {
        if (stopRequested()) return std::nullopt;
        const StepKind kind = pass.step().kind;
        if (kind == StepKind::End) return pass.counts().elapsed;
        if (kind == StepKind::ReadFailed || kind == StepKind::Stopped ||
            kind == StepKind::OutputFailed)
            return std::nullopt;
        if (loopEnd.afterStep(pass, pass.counts().elapsed, options.loops)) return loopEnd.endMusic;
    }
}

// A song that the reader cuts off after a length (an NSF's) fades out over its last 5 s, or
// over the fade the file gives for it.
void fadeCutEnd(const InputDescription& input, FadeSink* fade) {
    if (!fade || !input.cutAtLength || !input.length) return;
    const Ticks fadeLength =
        input.endFade.value_or(static_cast<Ticks>(fadeSeconds) * ticksPerSecond);
    if (fadeLength == 0) return;
    const Ticks start = *input.length > fadeLength ? *input.length - fadeLength : 0;
    fade->setLength(musicPosition(*input.length) - musicPosition(start));
    fade->startAt(musicPosition(start));
}

// Plays the opened input to its end, moving the output on by every wait's exact length.
// Nothing when it played to the end, else the exit status.
// `unheard`: the line told at the first write of a chip the output drops.
template <typename Output>
std::optional<int> playAll(Playback& playback, Output& output, Ticks& music,
                           const RenderOptions& options, ProgressBar& progress, LoopEnd& loopEnd,
                           std::optional<UnheardChips> unheard) {
    for (bool first = true;; first = false) {
        const PlaybackStep step = playback.step();
        if (unheard && playback.counts().cardSourceWrites > 0) {
            std::fprintf(stderr, "vrc7opl-render: %s\n", unheard->line.c_str());
            unheard.reset();
        }
        // The notice once the input has given its first event: a file whose data fail before
        // any shows only the failure.
        if (first && step.kind != StepKind::ReadFailed && step.kind != StepKind::Stopped &&
            playback.inputInfo().holds(SoundChip::Ym2413))
            std::fprintf(stderr, "vrc7opl-render: %s\n", ym2413Notice(options.dumpPath).c_str());
        if (step.kind == StepKind::End) return std::nullopt;
        if (step.kind == StepKind::ReadFailed)
            return fail(cannotRead(options.dumpPath, step.failure));
        if (step.kind == StepKind::OutputFailed)
            return fail(cannot("write", output.failedPath(), step.failure.message));
        if (step.kind == StepKind::Wait) {
            music = playback.counts().elapsed;
            // Stops short when a stop signal comes, and the check below ends the run.
            output.toMusic(music);
            progress.update(music, secondsSinceStart());
        }
        if (step.kind == StepKind::Stopped || stopRequested())
            return exit_status::terminatedBy(pendingStopSignal());
        if (loopEnd.afterStep(playback, music, options.loops)) return std::nullopt;
    }
}

// The file ends when the final sweep's sound has decayed (wavLength). Nothing when all is
// written, else a failure.
std::optional<Failure> endFiles(RenderFiles& files, VirtualCardBus& bus, BackgroundSink& samples,
                                Ticks music, const RenderOptions& options) {
    bus.advanceTo(musicPosition(music) + samplePosition(stopDecaySeconds));
    if (!bus.renderToPosition(stopRequested)) return Failure::interrupted();
    samples.drain();
    files.wav->setLength(wavLength(music, options.rate));
    if (const auto failure = files.wav->finish())
        return cannot("write", options.outputPath, failure->message);
    bus.flush();
    if (const auto failure = bus.failure())
        return cannot("write", options.portLogPath, failure->message);
    // A stop signal up to the last moment leaves no file.
    if (stopRequested()) return Failure::interrupted();
    if (files.output && !files.output->commitAs(options.outputPath))
        return cannot("create", options.outputPath, std::strerror(errno));
    return std::nullopt;
}

void printSummary(const PlaybackCounts& counts, double took, const InputInfo& info) {
    const double musicSeconds = secondsAt(counts.elapsed);
    const std::string tag = info.gd3 ? gd3Summary(*info.gd3) : std::string();
    std::fprintf(stderr,
                 "vrc7opl-render: %llu frames, %.2f s of music, %llu register writes, "
                 "%.0fx real time%s%s\n",
                 // Frames of 1/60 s of music: a dump's frame records, whatever a VGM's waits.
                 static_cast<unsigned long long>(counts.elapsed / ticksPerFrame), musicSeconds,
                 static_cast<unsigned long long>(counts.registerWrites),
                 took > 0 ? musicSeconds / took : 0.0, tag.empty() ? "" : ": ", tag.c_str());
}

// A render into a WAV file: the emulated card in virtual time.
struct WavOutput {
    explicit WavOutput(const RenderOptions& options)
        : options(options), card(makeEmulatedCard(options.core)), bus(card) {
        setSourceLevel(card, SoundChip::Apu2a03, options.apuLevel);
    }
    PortBus& portBus() { return bus; }
    // The card plays every chip of the input.
    std::optional<UnheardChips> unheard(const InputDescription&, const std::string&) const {
        return std::nullopt;
    }
    // A WAV of any length has a form (RF64 past 4 GiB).
    std::optional<Failure> refusal(const InputDescription&) const { return std::nullopt; }
    // The WAV's header wants the music's length ahead.
    static constexpr bool wantsLength = true;
    std::optional<Failure> create(const Ticks& music, std::optional<Ticks> length) {
        auto created = createFiles(options, music, length);
        if (const auto* failure = std::get_if<Failure>(&created)) return *failure;
        files = std::move(std::get<RenderFiles>(created));
        // The rate conversion and the file writing on a thread of their own: this one renders.
        samples = std::make_unique<BackgroundSink>(*files.wav);
        fader = std::make_unique<FadeSink>(*samples, samplePosition(fadeSeconds));
        bus.connect(*fader, std::move(files.portLog));
        return std::nullopt;
    }
    // The samples up to `music` rendered now, in slices between which a stop signal is seen:
    // a long silence is not left to the next write, which may be the final sweep's.
    void toMusic(Ticks music) {
        bus.advanceTo(musicPosition(music));
        bus.renderToPosition(stopRequested);
    }
    const std::string& failedPath() const { return options.portLogPath; }
    FadeSink* fade() { return fader.get(); }
    void setGd3(std::vector<std::uint8_t>) {}  // a WAV has no place for one
    std::optional<Failure> finish(Ticks music) {
        return endFiles(files, bus, *samples, music, options);
    }

    const RenderOptions& options;
    EmulatedCard card;
    VirtualCardBus bus;
    RenderFiles files;
    std::unique_ptr<BackgroundSink> samples;
    std::unique_ptr<FadeSink> fader;
};

// The run, whatever the output: the output's files are made once the dump is open, move on
// with the music and end after the final sweep.
template <typename Output>
int renderInto(Output& output, const RenderOptions& options, double start) {
    Playback playback(output.portBus(), systemFileCalls(),
                      {options.instruments, nsfOptions(options)});
    playback.setLoopReplay(true);
    // "-" is standard input, read once: its length is not known ahead.
    const bool dumpOnStdin = options.dumpPath == "-";
    const std::string dumpFile = dumpOnStdin ? "/dev/stdin" : options.dumpPath;
    // The dump first: when it is missing, no file is made.
    if (const auto failure = playback.open(dumpFile, stopRequested)) {
        if (stopRequested()) return exit_status::terminatedBy(pendingStopSignal());
        return fail(cannotRead(options.dumpPath, *failure));
    }
    const InputInfo info = playback.inputInfo();
    if (const auto refused = info.reader->refusal(options.dumpPath)) return fail(*refused);
    for (const std::string& line : info.reader->notices(options.dumpPath))
        std::fprintf(stderr, "vrc7opl-render: %s\n", line.c_str());
    const std::optional<UnheardChips> unheard = output.unheard(info, options.dumpPath);
    if (unheard && unheard->nothingElse) return fail(Failure{unheard->line});
    if (const auto refused = output.refusal(info)) return fail(*refused);
    const bool showProgress = !options.quiet && ::isatty(STDERR_FILENO) == 1;
    // One quick pass gives the length to the WAV's header and the progress bar's total alike.
    const std::optional<Ticks> length = !dumpOnStdin && (Output::wantsLength || showProgress)
                                            ? musicLength(dumpFile, options)
                                            : std::nullopt;
    Ticks music = 0;
    if (const auto failure = output.create(music, length)) return fail(*failure);
    if (info.gd3) {
        const std::string tag = makeGd3(*info.gd3);
        output.setGd3(std::vector<std::uint8_t>(tag.begin(), tag.end()));
    }
    LoopEnd loopEnd{info.looped, output.fade()};
    fadeCutEnd(info, output.fade());

    ProgressBar progress(showProgress, showProgress ? length : std::nullopt, start);
    playback.startUpMixer();
    playback.startUpChip();
    const std::optional<int> stopped =
        playAll(playback, output, music, options, progress, loopEnd, unheard);
    progress.finish();
    for (const std::string& line : info.reader->endNotices(options.dumpPath))
        std::fprintf(stderr, "vrc7opl-render: %s\n", line.c_str());
    if (stopped) return *stopped;
    playback.finish();
    // Silence from start to end is most often the wrong file: no file of it is left.
    if (playback.counts().registerWrites == 0)
        return fail(Failure{noWritesNotice(printableText(options.dumpPath), info)});
    if (const auto failure = output.finish(music)) {
        if (failure->isInterrupted()) return exit_status::terminatedBy(pendingStopSignal());
        return fail(*failure);
    }
    if (!options.quiet) printSummary(playback.counts(), secondsSinceStart() - start, info);
    return exit_status::played;
}

// The output or the port log that is the input would replace it.
std::optional<Failure> refuseOutputOverInput(const RenderOptions& options) {
    if (options.dumpPath == "-") return std::nullopt;
    for (const std::string* path : {&options.outputPath, &options.portLogPath}) {
        if (*path != "-" && wouldOverwrite(*path, options.dumpPath))
            return Failure{"will not write over the input: '" + printableText(*path) +
                               "' is the file to render",
                           exit_status::refused};
    }
    return std::nullopt;
}

int renderOne(const RenderOptions& options) {
    if (const auto failure = refuseOutputOverInput(options)) return fail(*failure);
    const double start = secondsSinceStart();
    if (options.format == OutputFormat::Wav) {
        WavOutput output(options);
        return renderInto(output, options, start);
    }
    // The writes alone: no OPL core runs.
    CaptureOutput output(options);
    return renderInto(output, options, start);
}

// `--track all`: every song of the NSF, one after the other, each to its own file; the first
// that fails ends the run.
int renderAllTracks(const RenderOptions& options) {
    if (options.dumpPath == "-")
        return fail(Failure{"--track all reads the file once per song: name it, not -",
                            exit_status::refused});
    auto opened =
        openInput(options.dumpPath, systemFileCalls(), {[] { return pendingStopSignal() != 0; }});
    if (const auto* failure = std::get_if<Failure>(&opened)) {
        if (pendingStopSignal() != 0) return exit_status::terminatedBy(pendingStopSignal());
        return fail(cannotRead(options.dumpPath, *failure));
    }
    const int songs = std::get<std::unique_ptr<Input>>(opened)->description().trackCount;
    if (songs == 0)
        return fail(Failure{"--track all plays an NSF's songs: '" +
                                printableText(options.dumpPath) + "' is not an NSF",
                            exit_status::refused});
    for (int song = 1; song <= songs; ++song) {
        RenderOptions one = options;
        one.allTracks = false;
        one.track = song;
        one.outputPath = nsfTrackPath(options.outputPath, song);
        if (!options.portLogPath.empty()) one.portLogPath = nsfTrackPath(options.portLogPath, song);
        if (const int status = renderOne(one); status != exit_status::played) return status;
    }
    return exit_status::played;
}

int render(const RenderOptions& options) {
    return options.allTracks ? renderAllTracks(options) : renderOne(options);
}
}  // namespace

int programMain(int argc, char** argv) {
    const ParsedCommandLine parsed = parseRenderCommandLine(argc, argv);
    if (const auto* error = std::get_if<Failure>(&parsed))
        return fail(Failure{error->message + "\nTry 'vrc7opl-render --help'.", error->exitStatus});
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
