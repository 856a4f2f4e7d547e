/*
 * Starts a child process with chosen arguments, environment, directory and standard streams, and
 * gives the parent the other ends of its pipes. The constructor makes the pipes, lets spawnChild
 * fork and execute, then keeps only its own ends for the reading and closing done by the class's
 * other methods.
 */
#include "support/player_process_runner.h"

namespace vrc7opl {

namespace e2e {

pid_t spawnChild(const ChildStart& start) {
    // Built before the fork: the child only calls what is safe between fork and exec.
    std::vector<std::string> argv = start.argv;
    // Copies, because pointers() needs mutable strings; they must outlive the execve call.
    std::vector<std::string> env = start.env;
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(env);
    const std::string cwd = start.directory.string();
    const int devNull = ::open("/dev/null", O_RDWR);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Runs while the inherited descriptors are still open and before 0, 1 and 2 are replaced.
        if (start.inChild) start.inChild();
        ::dup2(start.in >= 0 ? start.in : devNull, 0);
        ::dup2(start.out >= 0 ? start.out : devNull, 1);
        ::dup2(start.err >= 0 ? start.err : devNull, 2);
        // Also drops the inherited write end of the child's own stdin pipe; holding it, the child
        // would never see its input end.
        for (int fd = 3; fd < 256; ++fd) ::close(fd);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execve(argvPointers[0], argvPointers.data(), envPointers.data());
        ::_exit(127);
    }
    ::close(devNull);
    return pid;
}

Command playerCommand(std::vector<std::string> args, const std::string& output) {
    Command command{{playerPath()}, environmentWithOutput(output)};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    return command;
}

ChildProcess::ChildProcess(const Command& command, const std::filesystem::path& directory,
                           Input input, std::string_view inputBytes) {
    // Without an input pipe the -1 stays, which spawnChild turns into /dev/null.
    int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) std::abort();
    if (input == Input::Pipe && ::pipe(inPipe) != 0) std::abort();
    // The parent's copies of the write ends are closed afterwards, or its reads would never reach
    // end of file.
    pid_ =
        spawnChild({command.argv, command.env, directory, inPipe[0], outPipe[1], errPipe[1], {}});
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    if (input == Input::Pipe) {
        ::close(inPipe[0]);
        inFd_ = inPipe[1];
        if (!inputBytes.empty() && ::write(inFd_, inputBytes.data(), inputBytes.size()) !=
                                       static_cast<ssize_t>(inputBytes.size()))
            std::abort();
    }
}

}  // namespace e2e

}  // namespace vrc7opl
