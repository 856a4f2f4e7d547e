// vrc7opl-render: a register dump to a WAV file in virtual time, as fast as the machine allows.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <variant>

#include "card/emulated_card.h"
#include "card/wav_writer.h"
#include "hardware/opl_port.h"
#include "options.h"
#include "outputs/log_bus.h"
#include "outputs/virtual_card_bus.h"
#include "platform/clock.h"
#include "player/dump_reader.h"
#include "player/main_flow.h"
#include "progress.h"
#include "translate/translation_state.h"

namespace vrc7opl {

namespace {
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;
constexpr double framesPerSecond = 60.0;

volatile std::sig_atomic_t stopSignal = 0;
extern "C" void onStopSignal(int signo) { stopSignal = signo; }

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) sigaction(signo, &action, nullptr);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "vrc7opl-render: %s\n", message.c_str());
    return exitFailure;
}

std::uint64_t fileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

std::int64_t framePosition(std::uint64_t frame) {
    return samplePosition(static_cast<double>(frame) / framesPerSecond);
}

// The output is written under a temporary name beside it and renamed at the end, so that a
// failed or interrupted render leaves nothing half-written under the name asked for.
class TemporaryOutput {
  public:
    explicit TemporaryOutput(const std::string& path) : path_(path + ".XXXXXX") {
        const int fd = ::mkstemp(path_.data());
        if (fd < 0) {
            path_.clear();
            return;
        }
        // mkstemp makes the file private; the finished WAV gets the usual permissions.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        ::close(fd);
    }
    ~TemporaryOutput() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    bool created() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    bool commitAs(const std::string& finalPath) {
        if (::rename(path_.c_str(), finalPath.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

  private:
    std::string path_;
};

struct RenderTotals {
    std::uint64_t frames = 0;
    std::uint64_t registerWrites = 0;
    std::uint64_t portWrites = 0;
    double musicSeconds = 0;
};

int render(const RenderOptions& options) {
    DumpReader reader;
    if (const std::string reason = reader.open(options.dumpPath); !reason.empty())
        return fail("cannot read '" + options.dumpPath + "': " + reason);
    reader.setStopCheck([] { return stopSignal != 0; });

    TemporaryOutput output(options.outputPath);
    if (!output.created())
        return fail("cannot create '" + options.outputPath + "': " + std::strerror(errno));
    auto created = WavWriter::create(output.path(), options.rate);
    if (const auto* reason = std::get_if<std::string>(&created))
        return fail("cannot create '" + options.outputPath + "': " + *reason);
    std::unique_ptr<WavWriter> wav = std::move(std::get<std::unique_ptr<WavWriter>>(created));

    RenderTotals totals;
    std::unique_ptr<LogBus> portLog;
    if (!options.portLogPath.empty()) {
        std::FILE* file = std::fopen(options.portLogPath.c_str(), "w");
        if (!file)
            return fail("cannot create '" + options.portLogPath + "': " + std::strerror(errno));
        portLog = std::make_unique<LogBus>(
            file, [&totals] { return static_cast<double>(totals.frames) / framesPerSecond; });
    }

    EmulatedCard card = makeEmulatedCard(options.core);
    VirtualCardBus bus(card, *wav, std::move(portLog));
    OplPort port(bus);
    TranslationState translation;

    const double start = monotonicSeconds();
    ProgressBar progress(!options.quiet && ::isatty(STDERR_FILENO) == 1, fileSize(options.dumpPath),
                         start);
    const std::function<void()> nextFrame = [&] { bus.advanceTo(framePosition(++totals.frames)); };

    startUpMixer(port);
    startUpChip(port, translation);
    for (;;) {
        NextEventResult result = reader.nextEvent();
        if (const auto* failure = std::get_if<ReadFailure>(&result))
            return fail("cannot read '" + options.dumpPath + "': " + failure->reason);
        if (std::holds_alternative<ReadInterrupted>(result) || stopSignal != 0) {
            progress.finish();
            return 128 + stopSignal;
        }
        const DumpEvent& event = std::get<DumpEvent>(result);
        if (event.kind == DumpEventKind::EndOfInput) break;
        if (event.kind == DumpEventKind::RegisterWrite) ++totals.registerWrites;
        applyEvent(translation, port, event, nextFrame);
        if (event.kind == DumpEventKind::FrameMark)
            progress.update(reader.bytesRead(), monotonicSeconds());
    }
    finishChip(port);
    // The file ends when the final sweep's sound has decayed: exactly frames x rate / 60
    // samples of music, then rate / 4 samples of the sweep.
    const std::int64_t musicEnd = framePosition(totals.frames);
    bus.advanceTo(musicEnd + samplePosition(stopDecaySeconds));
    bus.renderToPosition();
    wav->setLength(static_cast<std::int64_t>(totals.frames) * options.rate / 60 +
                   static_cast<std::int64_t>(options.rate * stopDecaySeconds));
    progress.finish();
    if (const std::string failure = wav->finish(); !failure.empty())
        return fail("cannot write '" + options.outputPath + "': " + failure);
    bus.flush();
    if (const std::string failure = bus.failure(); !failure.empty())
        return fail("cannot write '" + options.portLogPath + "': " + failure);
    if (!output.commitAs(options.outputPath))
        return fail("cannot create '" + options.outputPath + "': " + std::strerror(errno));

    totals.portWrites = bus.portWrites();
    totals.musicSeconds = static_cast<double>(totals.frames) / framesPerSecond;
    const double took = monotonicSeconds() - start;
    if (!options.quiet) {
        std::fprintf(stderr,
                     "vrc7opl-render: %llu frames, %.2f s of music, %llu register writes, "
                     "%.0fx real time\n",
                     static_cast<unsigned long long>(totals.frames), totals.musicSeconds,
                     static_cast<unsigned long long>(totals.registerWrites),
                     took > 0 ? totals.musicSeconds / took : 0.0);
    }
    return 0;
}
}  // namespace

int programMain(int argc, char** argv) {
    const ParsedCommandLine parsed = parseRenderCommandLine(argc, argv);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "vrc7opl-render: %s\nTry 'vrc7opl-render --help'.\n",
                     error->message.c_str());
        return exitUsage;
    }
    if (const auto* request = std::get_if<InfoRequest>(&parsed)) {
        if (*request == InfoRequest::Help)
            std::fputs(renderUsage, stdout);
        else
            std::printf("vrc7opl-render %s\n", VRC7OPL_VERSION);
        return 0;
    }
    installStopHandlers();
    return render(std::get<RenderOptions>(parsed));
}

}  // namespace vrc7opl

int main(int argc, char** argv) { return vrc7opl::programMain(argc, argv); }
