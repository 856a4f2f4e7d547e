#include "player/player_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "input/nsf_settings.h"
#include "outputs/output_setting.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/failure_printer.h"
#include "platform/file_calls.h"
#include "platform/keyboard.h"
#include "platform/path_exists.h"
#include "platform/printable_text.h"
#include "platform/regular_file.h"
#include "platform/signals.h"
#include "platform/terminal_columns.h"
#include "platform/terminal_mode.h"
#include "platform/terminal_status_line.h"
#include "platform/thread_priority.h"
#include "player/dump_name.h"
#include "player/help_request.h"
#include "player/main_flow.h"

namespace vrc7opl {

namespace {
// A closed 0, 1 or 2 would be taken by the first file opened (the dump, the log), which the key
// poll or the console would then read or write.
void ensureStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

constexpr std::string_view program = "vrc7opl";

// Notices of the output's set-up, held until the screen has been cleared.
std::vector<std::string> heldNotices;
void holdNotice(const std::string& line) { heldNotices.push_back(line); }
void printHeldNotices() {
    for (const std::string& line : heldNotices) printNotice(line);
    heldNotices.clear();
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}
// VRC7OPL_INSTRUMENTS: a set's name (unset: the first set's); an NSF's VRC7OPL_TRACK and
// VRC7OPL_SECONDS.
std::variant<PlaybackSettings, Failure> playbackSettings(const std::optional<std::string>& value) {
    PlaybackSettings settings;
    auto nsf = nsfSettings(environmentValue("VRC7OPL_TRACK"), environmentValue("VRC7OPL_SECONDS"));
    if (auto* failure = std::get_if<Failure>(&nsf)) return std::move(*failure);
    settings.nsf = std::get<NsfOptions>(nsf);
    if (!value) return settings;
    const auto instruments = parseInstrumentSet(*value);
    if (!instruments)
        return Failure{"unknown VRC7OPL_INSTRUMENTS '" + printableText(*value) +
                           "' (accepted: " + instrumentSetNames() + ")",
                       exit_status::refused};
    settings.instruments = *instruments;
    return settings;
}
// VRC7OPL_CORE: the emulated card's chip, by the renderer's names (nuked, the default).
std::variant<OplCore, Failure> cardCore(const std::optional<std::string>& value) {
    if (!value) return OplCore::Nuked;
    if (const auto core = parseOplCore(*value)) return *core;
    return Failure{"unknown VRC7OPL_CORE '" + *value + "' (accepted: nuked, mame, ken, woody)",
                   exit_status::refused};
}
// VRC7OPL_APU_GAIN: the 2A03's level against the VRC7's, in dB (0, the default balance), or
// off.
std::variant<SourceLevel, Failure> apuLevel(const std::optional<std::string>& value) {
    if (!value) return SourceLevel{};
    if (const auto level = parseSourceLevel(*value)) return *level;
    return Failure{"unknown VRC7OPL_APU_GAIN '" + printableText(*value) +
                       "' (accepted: " + std::string(sourceLevelAccepted) + ")",
                   exit_status::refused};
}
// VRC7OPL_STATUS: the position line on stderr at a terminal, "on" (the default) or "off".
std::variant<bool, Failure> statusLineSetting(const std::optional<std::string>& value) {
    if (!value || *value == "on") return true;
    if (*value == "off") return false;
    return Failure{"unknown VRC7OPL_STATUS '" + *value + "' (accepted: on, off)",
                   exit_status::refused};
}

// The settings the environment gives a run.
struct ProcessSettings {
    OutputSetting output;
    PlaybackSettings playback;
    bool statusLine = true;
};
// Read in this order, so that the first bad one is the one refused.
std::variant<ProcessSettings, Failure> environmentSettings() {
    ProcessSettings settings;
    auto output = parseOutputSetting(environmentValue("VRC7OPL_OUTPUT"));
    if (auto* failure = std::get_if<Failure>(&output)) return std::move(*failure);
    settings.output = std::get<OutputSetting>(output);
    auto core = cardCore(environmentValue("VRC7OPL_CORE"));
    if (auto* failure = std::get_if<Failure>(&core)) return std::move(*failure);
    settings.output.core = std::get<OplCore>(core);
    auto apu = apuLevel(environmentValue("VRC7OPL_APU_GAIN"));
    if (auto* failure = std::get_if<Failure>(&apu)) return std::move(*failure);
    settings.output.apuLevel = std::get<SourceLevel>(apu);
    auto playback = playbackSettings(environmentValue("VRC7OPL_INSTRUMENTS"));
    if (auto* failure = std::get_if<Failure>(&playback)) return std::move(*failure);
    settings.playback = std::get<PlaybackSettings>(playback);
    auto statusOn = statusLineSetting(environmentValue("VRC7OPL_STATUS"));
    if (auto* failure = std::get_if<Failure>(&statusOn)) return std::move(*failure);
    settings.statusLine = std::get<bool>(statusOn);
    return settings;
}

// The output is made before the dump is opened: one that is the dump would replace it. Its
// set-up notices are held for after the screen clear.
std::variant<std::unique_ptr<PortBus>, Failure> openOutputBeforeDump(const OutputSetting& output,
                                                                     const std::string& dumpPath) {
    if (auto failure = refuseOutputOverInput(output, dumpPath)) return std::move(*failure);
    return openOutput(output, holdNotice);
}

// The keys' descriptor outlives the terminal's mode, which is put back through it.
struct KeyDescriptor {
    int fd;
    ~KeyDescriptor() {
        if (fd != STDIN_FILENO) ::close(fd);
    }
};

// Ended in any way, the process leaves no status line behind it.
struct StatusLineEraser {
    TerminalStatusLine& line;
    ~StatusLineEraser() { eraseStatus(line); }
};

// The status line's hooks over stderr's terminal.
StatusLineHooks terminalStatusHooks(TerminalStatusLine& line) {
    StatusLineHooks hooks;
    hooks.show = [&line](std::string_view text) { showStatus(line, text); };
    hooks.erase = [&line] { eraseStatus(line); };
    hooks.columns = [&line] { return terminalColumns(line.fd); };
    hooks.countable = [](const std::string& path) { return isRegularFile(path.c_str()); };
    return hooks;
}

// A stop (^Z) suspends the output with the status line hidden; the continue resumes both.
void suspendOutputWithTerminal(TerminalMode& terminal, PortBus& bus, TerminalStatusLine& line) {
    terminal.setSuspendHooks(
        [&bus, &line] {
            hideStatusForStop(line);
            bus.suspend();
        },
        [&bus, &line] {
            bus.resume();
            redrawStatusAfterStop(line);
        });
}

// The run at the terminal: the console on stdout, the keys, notices and (when shown) the status
// line on stderr, the frame waits the output asks for.
PlayerPlatform terminalPlatform(Keyboard& keyboard, TerminalMode& terminal,
                                const OutputSetting& output, TerminalStatusLine& statusLine,
                                bool showStatusLine) {
    PlayerPlatform platform;
    platform.console = fdConsole(STDOUT_FILENO);
    platform.afterScreenCleared = printHeldNotices;
    platform.clock = secondsSinceStart;
    platform.keys = terminalKeyHooks(keyboard, terminal);
    platform.frameWait =
        drivesRealChip(output) ? FrameWaitMode::SleepNapsSpin : FrameWaitMode::SleepToDue;
    // For the measurements only, the frame waits as they were, to compare against: the real
    // chips' sleep, naps and spin (VRC7OPL_FRAME_WAIT=naps), or all spin (VRC7OPL_SPIN_WAIT=1).
    if (environmentValue("VRC7OPL_FRAME_WAIT") == "naps")
        platform.frameWait = FrameWaitMode::SleepNapsSpin;
    if (environmentValue("VRC7OPL_SPIN_WAIT") == "1") platform.keys.waitForKeyUntil = nullptr;
    platform.outputHasCard = hasEmulatedCard(output);
    platform.fileCalls = systemFileCalls();
    // A terminal in key mode moves down a line at LF alone without going back to its start,
    // as the transcript's CR LF does.
    const char* noticeEnd = ::isatty(STDERR_FILENO) == 1 ? "\r\n" : "\n";
    platform.notice = [noticeEnd, &statusLine](std::string_view line) {
        eraseStatus(statusLine);
        std::fprintf(stderr, "vrc7opl: %s%s", printableText(line).c_str(), noticeEnd);
    };
    if (showStatusLine) platform.status = terminalStatusHooks(statusLine);
    return platform;
}

// A log or WAV file that lost writes (a full disk) is a failure, not a run that went well.
int withOutputFailure(int status, const PortBus& bus, TerminalStatusLine& statusLine) {
    const auto failure = bus.failure();
    if (!failure) return status;
    eraseStatus(statusLine);
    const int failed = printFailure(program, *failure);
    return status == exit_status::played ? failed : status;
}
}  // namespace

int runPlayerProcess(int argc, const char* const* argv) {
    ensureStandardDescriptors();
    // Answered before the terminal's mode, the screen clear and the calibration.
    if (const auto help = helpRequest(argc, argv, pathExists)) {
        std::fputs(helpText(*help).c_str(), stdout);
        return exit_status::played;
    }
    installSignalHandlers();
    // Before any thread starts: they inherit it.
    tightenTimerSlack();
    const std::string commandLine = joinArguments(argc, argv);
    const std::string dumpPath = prepareDumpName(commandLine).opened;
    // At once, so that keys typed during the measurement are not echoed and count at the first
    // poll.
    const KeyDescriptor keys{keyboardDescriptor(dumpPath)};
    TerminalMode terminal(keys.fd);
    terminal.enter();

    const auto read = environmentSettings();
    if (const auto* failure = std::get_if<Failure>(&read)) return printFailure(program, *failure);
    const ProcessSettings& settings = std::get<ProcessSettings>(read);
    auto opened = openOutputBeforeDump(settings.output, dumpPath);
    if (const auto* failure = std::get_if<Failure>(&opened)) {
        // A stop signal while a FIFO's open waited for its reader: the run stops, as asked.
        if (failure->isInterrupted()) return failure->exitStatus;
        return printFailure(program, *failure);
    }
    std::unique_ptr<PortBus> bus = std::move(std::get<std::unique_ptr<PortBus>>(opened));
    // Under the transcript while playing, on stderr's terminal only: never on stdout.
    TerminalStatusLine statusLine;
    statusLine.fd = STDERR_FILENO;
    const bool showStatusLine = settings.statusLine && ::isatty(STDERR_FILENO) == 1;
    const StatusLineEraser statusEraser{statusLine};
    suspendOutputWithTerminal(terminal, *bus, statusLine);
    // This thread paces the waits: under load it keeps time as the sound threads do. Asked
    // after the output is open, whose threads ask for themselves; refused, it runs as it is.
    preferCallingThreadForSound();

    Keyboard keyboard(keys.fd, terminal);
    PlayerPlatform platform =
        terminalPlatform(keyboard, terminal, settings.output, statusLine, showStatusLine);
    const int status = withOutputFailure(runPlayer(platform, *bus, commandLine, settings.playback),
                                         *bus, statusLine);
    terminal.setSuspendHooks({}, {});
    return status;
}

}  // namespace vrc7opl
