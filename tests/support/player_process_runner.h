#pragma once

// Runs the built programs as child processes with its output setting, standard input and a
// deadline, for the end-to-end tests. Never waits without a deadline: a child still running
// then is killed and reported as timed out.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vrc7opl {

namespace e2e {

// The length of the measurement line at the start of `text` ("Figuring out your CPU's speed...
// It is:  N " and CR LF, N a whole number from 1 on), or npos when it is not there.
inline std::size_t measurementLineLength(std::string_view text) {
    constexpr std::string_view head = "Figuring out your CPU's speed... It is:  ";
    if (text.substr(0, head.size()) != head) return std::string_view::npos;
    std::size_t at = head.size();
    if (at >= text.size() || text[at] < '1' || text[at] > '9') return std::string_view::npos;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (text.substr(at, 3) != " \r\n") return std::string_view::npos;
    return at + 3;
}

inline std::string playerPath() { return VRC7OPL_BUILD_DIR "/vrc7opl"; }

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The names of the entries in `dir`, sorted: what a run left behind.
inline std::vector<std::string> namesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh directory, removed with everything in it at the end of the test.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vrc7opl-e2e-XXXXXX");
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

// The environment with VRC7OPL_OUTPUT set as given (never left to the default).
inline std::vector<std::string> environmentWithOutput(const std::string& output) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "VRC7OPL_OUTPUT=", 15) != 0) env.emplace_back(*entry);
    env.push_back("VRC7OPL_OUTPUT=" + output);
    return env;
}

inline std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (auto& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

struct Outcome {
    bool timedOut = false;
    int exitStatus = -1;  // when it exited
    int signal = 0;       // when a signal ended it
    std::string out;
    std::string err;
};

// What a child process starts with; the descriptors become its 0, 1 and 2 (-1: /dev/null).
struct ChildStart {
    std::vector<std::string> argv;  // argv[0]: the program's path
    std::vector<std::string> env;
    std::filesystem::path directory;
    int in = -1, out = -1, err = -1;
    // Runs in the child first (a new session, a process group); only async-signal-safe calls.
    std::function<void()> inChild;
};

// Forks and executes; the child ends with 126 when it cannot enter the directory, 127 when
// the program does not start. Every other descriptor is closed in the child.
pid_t spawnChild(const ChildStart& start);

// The argv and environment of a run of the built player with `output` as VRC7OPL_OUTPUT.
struct Command {
    std::vector<std::string> argv;
    std::vector<std::string> env;
};
Command playerCommand(std::vector<std::string> args, const std::string& output);

// A child process with its stdout and stderr read into strings under a deadline.
class ChildProcess {
  public:
    enum class Input { DevNull, Pipe };

    // stdin: /dev/null, or a pipe that first carries `inputBytes` (kept open until closeInput).
    ChildProcess(const Command& command, const std::filesystem::path& directory,
                 Input input = Input::DevNull, std::string_view inputBytes = {});
    // The built player.
    ChildProcess(std::vector<std::string> args, const std::string& output,
                 const std::filesystem::path& directory, Input input = Input::DevNull,
                 std::string_view inputBytes = {})
        : ChildProcess(playerCommand(std::move(args), output), directory, input, inputBytes) {}

    ~ChildProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        closeInput();
        if (outFd_ >= 0) ::close(outFd_);
        if (errFd_ >= 0) ::close(errFd_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads the child's output until stdout holds `text` or the time is up.
    bool waitForOutput(std::string_view text, double seconds) {
        const auto deadline = clock::now() + toDuration(seconds);
        while (outcome_.out.find(text) == std::string::npos) {
            if (!pump(deadline)) return outcome_.out.find(text) != std::string::npos;
        }
        return true;
    }

    void signal(int signo) { ::kill(pid_, signo); }

    void closeInput() {
        if (inFd_ >= 0) ::close(inFd_);
        inFd_ = -1;
    }

    // Reads everything and reaps the child; kills it at the deadline.
    Outcome finish(double seconds) {
        const auto deadline = clock::now() + toDuration(seconds);
        while (pump(deadline)) {
        }
        int status = 0;
        for (;;) {
            pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (clock::now() >= deadline) {
                outcome_.timedOut = true;
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            ::usleep(2000);
        }
        reaped_ = true;
        if (WIFEXITED(status)) outcome_.exitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) outcome_.signal = WTERMSIG(status);
        return outcome_;
    }

  private:
    using clock = std::chrono::steady_clock;
    static clock::duration toDuration(double seconds) {
        return std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
    }

    // One round of reading; false when both pipes have ended or the deadline has passed.
    bool pump(clock::time_point deadline) {
        if (outFd_ < 0 && errFd_ < 0) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) return false;
        pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) return clock::now() < deadline;
        drain(fds[0], outFd_, outcome_.out);
        drain(fds[1], errFd_, outcome_.err);
        return true;
    }

    static void drain(const pollfd& entry, int& fd, std::string& into) {
        if (fd < 0 || !(entry.revents & (POLLIN | POLLHUP | POLLERR))) return;
        char buffer[4096];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
        } else {
            ::close(fd);
            fd = -1;
        }
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int outFd_ = -1, errFd_ = -1, inFd_ = -1;
    Outcome outcome_;
};

// Waits until `count` files in `dir` whose names start with `prefix` hold bytes (a program's
// temporary outputs at work); false when `seconds` have passed first.
inline bool waitForFilesWithBytes(const std::filesystem::path& dir, std::string_view prefix,
                                  int count, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    while (std::chrono::steady_clock::now() < deadline) {
        int found = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
            std::error_code sizeError;
            const auto size = entry.file_size(sizeError);
            if (entry.path().filename().string().starts_with(prefix) && !sizeError && size > 0)
                ++found;
        }
        if (found >= count) return true;
        ::usleep(2000);
    }
    return false;
}

// Runs `command` in `dir`, sends `signo` once `count` files whose names start with `prefix`
// hold bytes (its temporary outputs at work), and returns its outcome within a second of the
// signal (timed out when the files never held bytes).
inline Outcome signalWhenFilesHaveBytes(const Command& command, const std::filesystem::path& dir,
                                        std::string_view prefix, int count, int signo) {
    ChildProcess child(command, dir);
    if (!waitForFilesWithBytes(dir, prefix, count, 60)) {
        Outcome none;
        none.timedOut = true;
        none.err = "the files never held bytes";
        return none;
    }
    child.signal(signo);
    return child.finish(1.0);
}

// The (port, byte) columns of a log backend's file: "388 B0" per write.
inline std::vector<std::string> loggedWrites(const std::filesystem::path& log) {
    std::vector<std::string> writes;
    std::ifstream in(log);
    std::string time, port, byte;
    while (in >> time >> port >> byte) writes.push_back(port + " " + byte);
    return writes;
}

}  // namespace e2e

}  // namespace vrc7opl
