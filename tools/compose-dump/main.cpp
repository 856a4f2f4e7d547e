// compose-dump NOTES [OUT]: turns a note list into a VRC7 register dump (stdout without OUT).
// Installed as vrc7opl-compose; it names itself as it was called.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "composer.h"
#include "note_list.h"
#include "platform/exit_status.h"
#include "platform/failure.h"
#include "platform/failure_printer.h"
#include "platform/path_exists.h"
#include "platform/printable_text.h"
#include "platform/regular_file.h"
#include "platform/signals.h"
#include "platform/temporary_output.h"

namespace vrc7opl {

namespace {
constexpr const char* usageText =
    "Turns a note list into a VRC7 register dump for vrc7opl and vrc7opl-render.\n"
    "Without OUT the dump goes to stdout. The note list's lines:\n"
    "  frames-per-step N     one step lasts N frames of 1/60 s (default 8)\n"
    "  tail-frames N         frames of silence after the last step\n"
    "  custom B0 ... B7      the custom instrument: VRC7 registers 0x00-0x07, in hex\n"
    "  voice CH INSTR VOL    channel CH (0-5) plays INSTR at volume VOL (0 loudest)\n"
    "  CH: NOTE[:STEPS] ...  channel CH's notes in order (A4, C#5, Bb2); r[:STEPS]\n"
    "                        is a rest, | a bar line, and # begins a comment\n"
    "\n"
    "  -h, --help     show this help\n"
    "      --version  show the version\n";

// The name it was called by, for its messages.
std::string programName(const char* argv0) {
    // A program may be started with no argv[0] or an empty one; messages still need a name then.
    if (argv0 == nullptr || *argv0 == '\0') return "compose-dump";
    const std::string_view path(argv0);
    // "/usr/bin/vrc7opl-compose" gives "vrc7opl-compose"; a name without a slash is kept whole.
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The file's bytes into `text`: 0, or the errno of what the OS refused.
int readWhole(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return errno;
    char block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
    // fread returns 0 both at the end and on an error, so only ferror tells them apart. errno is
    // taken before fclose, which may change it.
    const int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    return error;
}

// `bytes` as the whole of the file: 0, or the errno of what the OS refused. A new or regular
// file is written under a temporary name and renamed, so that a failed write (a full disk, the
// file-size limit) leaves no half dump under the name; a device or a FIFO is written as it is.
int writeWhole(const char* path, const std::string& bytes) {
    std::optional<TemporaryOutput> staged;
    if (!pathExists(path) || isRegularFile(path)) {
        staged.emplace(path);
        if (!staged->created()) return errno;
    }
    std::FILE* file = std::fopen(staged ? staged->path().c_str() : path, "wb");
    if (!file) return errno;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = written ? 0 : (errno != 0 ? errno : EIO);
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error == 0 && staged && !staged->commitAs(path)) error = errno;
    return error;
}

// Whole words only: "--help" matches, "--helpme" or "--h" does not.
bool isOption(const char* argument, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (std::strcmp(argument, name) == 0) return true;
    return false;
}
}  // namespace

int programMain(int argc, char** argv) {
    ignoreFileSizeSignal();
    const std::string name = programName(argc > 0 ? argv[0] : nullptr);
    for (int i = 1; i < argc; ++i) {
        if (isOption(argv[i], {"-h", "--help"})) {
            std::cout << "usage: " << name << " NOTES [OUT]\n" << usageText;
            return exit_status::played;
        }
        if (isOption(argv[i], {"--version"})) {
            std::cout << name << " " << VRC7OPL_VERSION << "\n";
            return exit_status::played;
        }
    }
    if (argc < 2 || argc > 3)
        return printFailure(name,
                            Failure{"usage: " + name + " NOTES [OUT]\nTry '" + name + " --help'.",
                                    exit_status::refused});
    const std::string notesPath = argv[1];
    std::string text;
    if (const int error = readWhole(notesPath, text); error != 0)
        return printFailure(name, Failure{"cannot read '" + printableText(notesPath) +
                                          "': " + std::strerror(error)});

    const auto parsed = parseNoteList(text);
    if (const auto* error = std::get_if<Failure>(&parsed))
        return printFailure(
            name, Failure{printableText(notesPath) + ":" + error->message, error->exitStatus});
    const auto dump = composeDump(std::get<NoteList>(parsed));
    if (const auto* error = std::get_if<Failure>(&dump))
        return printFailure(
            name, Failure{printableText(notesPath) + ": " + error->message, error->exitStatus});
    const std::string& bytes = std::get<std::string>(dump);
    if (argc == 3) {
        if (const int error = writeWhole(argv[2], bytes); error != 0)
            return printFailure(name, Failure{"cannot write '" + printableText(argv[2]) +
                                              "': " + std::strerror(error)});
    } else {
        std::cout << bytes;
    }
    return exit_status::played;
}

}  // namespace vrc7opl

int main(int argc, char** argv) { return vrc7opl::programMain(argc, argv); }
