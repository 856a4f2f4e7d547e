#include "player/player_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "outputs/output_setting.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/file_calls.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include "platform/terminal_mode.h"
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

int refuseOutput(const OutputError& error) {
    std::fprintf(stderr, "vrc7opl: %s\n", error.message.c_str());
    return error.exitStatus;
}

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
}  // namespace

int runPlayerProcess(int argc, const char* const* argv) {
    ensureStandardDescriptors();
    installSignalHandlers();
    // At once, so that keys typed during the measurement are not echoed and count at the first
    // poll.
    TerminalMode terminal(STDIN_FILENO);
    terminal.enter();

    const auto setting = parseOutputSetting(environmentValue("VRC7OPL_OUTPUT"));
    if (const auto* error = std::get_if<OutputError>(&setting)) return refuseOutput(*error);
    auto opened = openOutput(std::get<OutputSetting>(setting), holdNotice);
    if (const auto* error = std::get_if<OutputError>(&opened)) return refuseOutput(*error);
    std::unique_ptr<PortBus> bus = std::move(std::get<std::unique_ptr<PortBus>>(opened));

    Keyboard keyboard(STDIN_FILENO, terminal);
    PlayerPlatform platform;
    platform.console = fdConsole(STDOUT_FILENO);
    platform.afterScreenCleared = printHeldNotices;
    platform.clock = monotonicSeconds;
    platform.keyPoll = [&keyboard] { return keyboard.poll(); };
    platform.pendingStopSignal = pendingStopSignal;
    platform.serviceJobControl = [&terminal] { terminal.serviceJobControl(); };
    platform.interactive = ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
    platform.discardTypedKeys = [&keyboard] { keyboard.discardTypedKeys(); };
    platform.waitForKey = [&keyboard, &terminal] {
        keyboard.waitForKey([&terminal] {
            terminal.serviceJobControl();
            return pendingStopSignal() != 0;
        });
    };
    platform.fileCalls = systemFileCalls();

    PlayerState state;
    int status = runPlayer(state, platform, *bus, joinArguments(argc, argv));
    // A log or WAV file that lost writes (a full disk) is a failure, not a run that went well.
    if (const std::string failure = bus->failure(); !failure.empty()) {
        std::fprintf(stderr, "vrc7opl: %s\n", failure.c_str());
        if (status == exit_status::played) status = exit_status::failed;
    }
    return status;
}

}  // namespace vrc7opl
