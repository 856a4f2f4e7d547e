#include "player/main_flow.h"

#include <csignal>
#include <variant>

#include "player/dump_name.h"
#include "player/failure_report.h"
#include "player/register_routing.h"
#include "translate/patches.h"

namespace vrc7opl {

namespace {
constexpr std::uint8_t rhythmDepth = 0xC0;  // deeper tremolo and vibrato, rhythm mode off

enum class PlayEnd { Finished, KeyStop, Terminated, ReadFailed };

struct PlayOutcome {
    PlayEnd end = PlayEnd::Finished;
    int signo = 0;
    std::string reason;
};

// SIGTERM or SIGHUP ends the run wherever it is; SIGINT is a key stop, seen at the key poll.
int terminatingSignal(PlayerPlatform& platform) {
    platform.serviceJobControl();
    const int signo = platform.pendingStopSignal();
    return signo == SIGINT ? 0 : signo;
}

// The failure report; returns the exit status.
int reportFatalError(PlayerPlatform& platform, std::string_view reason, std::string_view module,
                     std::uint64_t byteOffset) {
    Console& console = platform.console;
    printText(console, consoleLineEnd);
    printLine(console, failureReportLine(reason, module, byteOffset));
    if (platform.interactive) {
        printText(console, consoleLineEnd);
        printText(console, "Hit any key to return to system");
        platform.discardTypedKeys();
        platform.waitForKey();
        printText(console, consoleLineEnd);
    }
    const int signo = terminatingSignal(platform);
    return signo != 0 ? exit_status::terminatedBy(signo) : exit_status::failed;
}

PlayOutcome stopFor(int signo) {
    if (signo == SIGINT || signo == 0) return {PlayEnd::KeyStop, 0, {}};
    return {PlayEnd::Terminated, signo, {}};
}

PlayOutcome play(PlayerState& state, PlayerPlatform& platform, OplPort& port, DumpReader& reader) {
    // Built once: the loop hands the same callable to every event.
    const std::function<void()> waitOneFrame = [&] { waitFrame(state.pacer, platform.clock); };
    startPacing(state.pacer, platform.clock());
    for (;;) {
        NextEventResult result = reader.nextEvent();
        if (const auto* failure = std::get_if<ReadFailure>(&result))
            return {PlayEnd::ReadFailed, 0, failure->reason};
        if (std::holds_alternative<ReadInterrupted>(result))
            return stopFor(platform.pendingStopSignal());
        const DumpEvent& event = std::get<DumpEvent>(result);
        if (event.kind == DumpEventKind::EndOfInput) return {};
        applyEvent(state.translation, port, event, waitOneFrame);
        // The key poll: once after every event.
        platform.serviceJobControl();
        if (const int signo = platform.pendingStopSignal(); signo != 0) return stopFor(signo);
        if (platform.keyPoll()) return {PlayEnd::KeyStop, 0, {}};
    }
}

int run(PlayerState& state, PlayerPlatform& platform, OplPort& port, std::string_view commandLine) {
    Console& console = platform.console;
    clearScreen(console);
    if (platform.afterScreenCleared) platform.afterScreenCleared();
    startUpMixer(port);
    for (std::string_view line : bannerLines) printLine(console, line);
    startUpChip(port, state.translation);
    state.pacer.frameDelayCount = calibrateSpeed(console, platform.clock);
    if (const int signo = terminatingSignal(platform); signo != 0) {
        finishChip(port);
        return exit_status::terminatedBy(signo);
    }

    const DumpName name = prepareDumpName(commandLine);
    if (!isAcceptedName(name)) {
        printLine(console, "No filename specified! exiting.");
        return exit_status::refused;
    }
    printLine(console, "");
    printText(console, "Playing ");
    printLine(console, name.shown);
    printLine(console, "");
    printLine(console, "Press a key to stop");

    DumpReader reader(platform.fileCalls);
    if (const std::string reason = reader.open(name.opened); !reason.empty()) {
        // A stop signal cuts a blocking open short (a FIFO with no writer): a stop, not a
        // failure to report.
        if (const int signo = platform.pendingStopSignal(); signo != 0) {
            finishChip(port);
            return signo == SIGINT ? exit_status::played : exit_status::terminatedBy(signo);
        }
        return reportFatalError(platform, reason, openFailureModule, 0);
    }
    // A long stretch of skipped records makes no event; the reader asks between blocks.
    reader.setStopCheck([&platform] {
        platform.serviceJobControl();
        return platform.pendingStopSignal() != 0;
    });

    const PlayOutcome outcome = play(state, platform, port, reader);
    switch (outcome.end) {
        case PlayEnd::Finished:
            reader.close();
            finishChip(port);
            printLine(console, "");
            printLine(console, "stopped playing");
            return exit_status::played;
        case PlayEnd::KeyStop:
            finishChip(port);
            reader.close();
            return exit_status::played;
        case PlayEnd::Terminated:
            finishChip(port);
            reader.close();
            return exit_status::terminatedBy(outcome.signo);
        case PlayEnd::ReadFailed:
            // No note is left sounding while the report waits.
            finishChip(port);
            break;
    }
    const int status =
        reportFatalError(platform, outcome.reason, readFailureModule, reader.bytesRead());
    reader.close();
    return status;
}
}  // namespace

void startUpMixer(OplPort& port) { port.setMixerFmVolume(); }

void startUpChip(OplPort& port, TranslationState& translation) {
    port.clearAllRegisters();
    initPatchTable(translation.patches);
    port.writeRhythmDepth(rhythmDepth);
}

void finishChip(OplPort& port) {
    port.silenceChip();
    port.bus().flush();
}

void applyEvent(TranslationState& translation, OplPort& port, const DumpEvent& event,
                const std::function<void()>& waitFrame) {
    switch (event.kind) {
        case DumpEventKind::FrameMark:
            waitFrame();
            break;
        case DumpEventKind::RegisterWrite:
            routeRegisterWrite(translation, port, event.registerNumber, event.value);
            break;
        case DumpEventKind::TruncatedPair:
        case DumpEventKind::EndOfInput:
            break;
    }
}

int runPlayer(PlayerState& state, PlayerPlatform& platform, PortBus& bus,
              std::string_view commandLine) {
    OplPort port(bus);
    const int status = run(state, platform, port, commandLine);
    bus.flush();
    return status;
}

}  // namespace vrc7opl
