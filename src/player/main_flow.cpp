#include "player/main_flow.h"

#include <csignal>
#include <memory>

#include "input/failure_text.h"
#include "input/no_writes_notice.h"
#include "platform/exit_status.h"
#include "platform/printable_text.h"
#include "player/dump_name.h"
#include "player/failure_report.h"
#include "player/frame_pacer.h"
#include "player/playback.h"
#include "player/speed_calibration.h"
#include "player/status_line.h"

namespace vrc7opl {

namespace {
// How playback ended, with what the end needs.
struct PlayEnd {
    enum class Kind { Finished, KeyStop, Terminated, ReadFailed, OutputFailed };
    Kind kind = Kind::Finished;
    int signo = 0;
    PlaybackStep step{};
};

// SIGTERM, SIGHUP or SIGQUIT ends the run wherever it is; SIGINT is a key stop, seen at the key
// poll.
int terminatingSignal(PlayerPlatform& platform) {
    const int signo = platform.keys.stopSignal();
    return signo == SIGINT ? 0 : signo;
}

PlayEnd stopFor(int signo) {
    if (signo == SIGINT || signo == 0) return {PlayEnd::Kind::KeyStop};
    return {PlayEnd::Kind::Terminated, signo};
}

// The failure report; returns the exit status. The console's report keeps its DOS form; stderr
// gets the file's name and the reason in the system's own words.
int reportFatalError(PlayerPlatform& platform, const Failure& failure, const std::string& path,
                     bool messageNamesFile = false) {
    Console& console = platform.console;
    printText(console, consoleLineEnd);
    printLine(console, failureReportLine(failure.message, failure.module, failure.byteOffset));
    if (platform.notice)
        platform.notice(messageNamesFile ? failure.message : cannotReadLine(path, failure));
    if (platform.keys.interactive) {
        printText(console, consoleLineEnd);
        printText(console, "Hit any key to return to system");
        platform.keys.waitForFreshKey();
        printText(console, consoleLineEnd);
    }
    const int signo = terminatingSignal(platform);
    return signo != 0 ? exit_status::terminatedBy(signo) : exit_status::failed;
}

// The reader's stop check. A stretch of input without an event (blanks, /dev/zero) makes no
// step, so the keyboard is polled there too: before each block read that follows another
// with no event between them.
struct ReaderStopCheck {
    PlayerPlatform& platform;
    bool readSinceEvent = false;
    bool keyPressed = false;

    bool operator()() {
        if (platform.keys.stopSignal() != 0) return true;
        if (readSinceEvent && platform.keys.poll()) keyPressed = true;
        readSinceEvent = true;
        return keyPressed;
    }
};

// The lines that tell what is played, once the input has given its first event: a file whose
// data fail before any (or a stop before it) shows only the failure.
void printNotices(Playback& playback, PlayerPlatform& platform, const std::string& fileName) {
    if (!platform.notice) return;
    for (const std::string& line : inputNotices(playback.inputInfo(), fileName))
        platform.notice(line);
}

// Once, at the first write of a chip that an output without a card drops.
struct UnheardNotice {
    bool told = false;
    void afterStep(const Playback& playback, PlayerPlatform& platform,
                   const std::string& fileName) {
        if (told || platform.outputHasCard || playback.counts().cardSourceWrites == 0) return;
        told = true;
        if (const auto unheard = unheardChips(playback.inputInfo(), fileName);
            unheard && platform.notice)
            platform.notice(unheard->line);
    }
};

// An input of nothing but the chips an output without a card drops: refused there, with the
// line that says why (status 1).
std::optional<Failure> refusalWithoutCard(const Playback& playback, const PlayerPlatform& platform,
                                          const std::string& fileName) {
    if (platform.outputHasCard) return std::nullopt;
    const auto unheard = unheardChips(playback.inputInfo(), fileName);
    if (!unheard || !unheard->nothingElse) return std::nullopt;
    Failure failure{unheard->line, exit_status::failed};
    failure.module = "CARDOUT";
    return failure;
}

// The status line over one playback: what it tells of the input, and whether it is shown.
struct StatusLine {
    bool on = false;
    std::optional<Ticks> total;
    std::string title;
    std::optional<double> lastShown;
    bool shown = false;
};

// About twice a second: the seconds move on, and the terminal is not kept busy.
constexpr double statusRedrawSeconds = 0.5;
// The count of a dump's frames gives up after this long: a huge one plays without a total
// rather than after a wait.
constexpr double countingSeconds = 1.0;

StatusLine prepareStatusLine(Playback& playback, PlayerPlatform& platform,
                             const std::string& path) {
    StatusLine status;
    if (!platform.status.show) return status;
    status.on = true;
    const InputInfo info = playback.inputInfo();
    status.total = info.length;
    status.title = statusTitle(info);
    if (info.lengthByCounting && platform.status.countable && platform.status.countable(path)) {
        const double until = platform.clock() + countingSeconds;
        const auto counts = countInput(path, platform.fileCalls, [&platform, until] {
            return platform.keys.stopSignal() != 0 || platform.clock() > until;
        });
        if (counts) status.total = counts->elapsed;
    }
    return status;
}

void updateStatusLine(StatusLine& status, const Playback& playback, PlayerPlatform& platform) {
    if (!status.on) return;
    const double now = platform.clock();
    if (status.lastShown && now - *status.lastShown < statusRedrawSeconds) return;
    status.lastShown = now;
    const int columns = platform.status.columns ? platform.status.columns() : 80;
    platform.status.show(
        statusLine(playback.counts().elapsed, status.total, status.title, columns));
    status.shown = true;
}

void eraseStatusLine(StatusLine& status, PlayerPlatform& platform) {
    if (status.shown && platform.status.erase) platform.status.erase();
    status.shown = false;
}

// The play loop: one step, then the frame wait at a frame, then one key poll after every
// event. The frame wait sleeps on the keyboard: a key press during it ends the wait and stops
// as one found by the poll after the frame does.
PlayEnd play(Playback& playback, FramePacer& pacer, PlayerPlatform& platform,
             ReaderStopCheck& readerCheck, StatusLine& status, const std::string& fileName) {
    startPacing(pacer, platform.clock());
    UnheardNotice unheard;
    for (bool first = true;; first = false) {
        const PlaybackStep step = playback.step();
        readerCheck.readSinceEvent = false;
        if (first && step.kind != StepKind::ReadFailed && step.kind != StepKind::Stopped)
            printNotices(playback, platform, fileName);
        unheard.afterStep(playback, platform, fileName);
        bool keyInWait = false;
        switch (step.kind) {
            case StepKind::End:
                return {};
            case StepKind::Stopped:
                if (readerCheck.keyPressed) return {PlayEnd::Kind::KeyStop};
                return stopFor(platform.keys.stopSignal());
            case StepKind::ReadFailed:
                return {PlayEnd::Kind::ReadFailed, 0, step};
            case StepKind::OutputFailed:
                return {PlayEnd::Kind::OutputFailed, 0, step};
            case StepKind::Wait:
                keyInWait = waitFrame(pacer, platform.clock, platform.keys.waitForKeyUntil,
                                      step.length) == FrameWaitEnd::Stopped;
                break;
            case StepKind::RegisterWrite:
            case StepKind::ScheduledWrite:
            case StepKind::TruncatedPair:
                break;
        }
        if (const int signo = platform.keys.stopSignal(); signo != 0) return stopFor(signo);
        if (keyInWait || platform.keys.poll()) return {PlayEnd::Kind::KeyStop};
        if (step.kind == StepKind::Wait) updateStatusLine(status, playback, platform);
    }
}

// Start-up and naming; nothing when the run goes on to open the dump, else its exit status.
std::optional<int> startUp(Playback& playback, FramePacer& pacer, PlayerPlatform& platform,
                           const DumpName& name) {
    Console& console = platform.console;
    clearScreen(console);
    if (platform.afterScreenCleared) platform.afterScreenCleared();
    playback.startUpMixer();
    for (std::string_view line : bannerLines) printLine(console, line);
    playback.startUpChip();
    pacer.frameDelayCount = calibrateSpeed(console, platform.clock);
    if (const int signo = terminatingSignal(platform); signo != 0) {
        playback.finish();
        return exit_status::terminatedBy(signo);
    }
    if (!isAcceptedName(name)) {
        printLine(console, "No filename specified! exiting.");
        return exit_status::refused;
    }
    printLine(console, "");
    printText(console, "Playing ");
    printLine(console, printableText(name.shown));
    printLine(console, "");
    printLine(console, "Press a key to stop");
    return std::nullopt;
}

// What each end of playback does; returns the exit status.
int endPlayback(Playback& playback, PlayerPlatform& platform, const PlayEnd& end,
                const DumpName& name) {
    switch (end.kind) {
        case PlayEnd::Kind::Finished:
            playback.close();
            playback.finish();
            printLine(platform.console, "");
            printLine(platform.console, "stopped playing");
            // Silence from start to end is most often the wrong file, not a quiet song.
            if (playback.counts().registerWrites == 0 && platform.notice)
                platform.notice(noWritesNotice(printableText(name.opened), playback.inputInfo()));
            return exit_status::played;
        case PlayEnd::Kind::KeyStop:
            playback.finish();
            return exit_status::played;
        case PlayEnd::Kind::Terminated:
            playback.finish();
            return exit_status::terminatedBy(end.signo);
        case PlayEnd::Kind::OutputFailed:
            // The process reports the output's failure once the output is flushed and closed.
            playback.finish();
            return end.step.failure.exitStatus;
        case PlayEnd::Kind::ReadFailed:
            break;
    }
    // No note is left sounding while the report waits.
    playback.finish();
    return reportFatalError(platform, end.step.failure, name.opened);
}

int run(Playback& playback, PlayerPlatform& platform, std::string_view commandLine) {
    FramePacer pacer;
    pacer.mode = platform.frameWait;
    const DumpName name = prepareDumpName(commandLine);
    if (const auto status = startUp(playback, pacer, platform, name)) return *status;

    // Shared with the reader, which keeps a copy of the callable.
    auto readerCheck = std::make_shared<ReaderStopCheck>(ReaderStopCheck{platform});
    if (const auto failure =
            playback.open(name.opened, [readerCheck] { return (*readerCheck)(); })) {
        // A stop signal cuts a blocking open short (a FIFO with no writer): a stop, not a
        // failure to report.
        if (const int signo = platform.keys.stopSignal(); signo != 0) {
            playback.finish();
            return signo == SIGINT ? exit_status::played : exit_status::terminatedBy(signo);
        }
        return reportFatalError(platform, *failure, name.opened);
    }
    const InputReader& reader = *playback.inputInfo().reader;
    auto refused = reader.refusal(name.opened);
    if (!refused) refused = refusalWithoutCard(playback, platform, name.opened);
    if (refused) {
        playback.close();
        playback.finish();
        return reportFatalError(platform, *refused, name.opened, true);
    }
    StatusLine positionLine = prepareStatusLine(playback, platform, name.opened);
    const PlayEnd end = play(playback, pacer, platform, *readerCheck, positionLine, name.opened);
    // Off the screen before anything else is written there: the last lines, a report.
    eraseStatusLine(positionLine, platform);
    const int status = endPlayback(playback, platform, end, name);
    if (platform.notice) {
        for (const std::string& line : reader.endNotices(name.opened)) platform.notice(line);
    }
    playback.close();
    return status;
}
}  // namespace

int runPlayer(PlayerPlatform& platform, PortBus& bus, std::string_view commandLine,
              PlaybackSettings settings) {
    Playback playback(bus, platform.fileCalls, settings);
    const int status = run(playback, platform, commandLine);
    bus.flush();
    return status;
}

}  // namespace vrc7opl
