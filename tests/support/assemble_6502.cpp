/*
 * Turns 6502 source into bytes by running ca65 and ld65 through the shell. Both public assemblers
 * go through build(), which makes a temporary directory, lets the caller put files there, runs the
 * tools inside it, and reads the binary and log back before deleting it. assemble6502() writes its
 * source and linker config into that directory, while assembleFile() points at files elsewhere.
 */
#include "support/assemble_6502.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vrc7opl::test {

namespace {

constexpr const char* kLinkerConfig =
    "MEMORY { ROM: start = $8000, size = $8000, file = %O; }\n"
    "SEGMENTS { CODE: load = ROM, type = ro; }\n";

// A file that cannot be opened reads as an empty string.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string shellQuoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Assembles `source` and links it with `config` into a file in a temporary directory of its
// own, which `write` may fill first.
template <typename Write>
std::optional<std::vector<std::uint8_t>> build(const std::string& source, const std::string& config,
                                               std::string* log, Write write) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vrc7opl_asm_XXXXXX").string();
    // mkdtemp() replaces the X's in place, so the string must be writable and then holds the
    // directory's name. On failure `log` is left untouched.
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    const std::filesystem::path dir = pattern;
    write(dir);
    // The link runs only if assembly succeeds, and appends to the log so that ca65's messages
    // survive.
    const std::string command = "cd " + shellQuoted(dir) + " && ca65 -o program.o " +
                                shellQuoted(source) + " >log 2>&1 && ld65 -C " +
                                shellQuoted(config) + " -o program.bin program.o >>log 2>&1";
    std::optional<std::vector<std::uint8_t>> bytes;
    if (std::system(command.c_str()) == 0) {
        const std::string binary = readAll(dir / "program.bin");
        bytes.emplace(binary.begin(), binary.end());
    }
    // Filled on success as well, and read before the directory goes.
    if (log) *log = readAll(dir / "log");
    std::error_code ignored;
    // With an error code given, a failed removal does not throw and the result still stands.
    std::filesystem::remove_all(dir, ignored);
    return bytes;
}

}  // namespace

bool haveCc65() {
    return std::system("command -v ca65 >/dev/null 2>&1 && command -v ld65 >/dev/null 2>&1") == 0;
}

std::optional<std::vector<std::uint8_t>> assemble6502(const std::string& source, std::string* log) {
    return build("program.s", "program.cfg", log, [&source](const std::filesystem::path& dir) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // ca65 runs.
        std::ofstream(dir / "program.s") << ".setcpu \"6502X\"\n.org $8000\n" << source << "\n";
        std::ofstream(dir / "program.cfg") << kLinkerConfig;
    });
}

std::optional<std::vector<std::uint8_t>> assembleFile(const std::string& source,
                                                      const std::string& config, std::string* log) {
    // Made absolute because the command changes directory first.
    return build(std::filesystem::absolute(source).string(),
                 std::filesystem::absolute(config).string(), log,
                 [](const std::filesystem::path&) {});
}

}  // namespace vrc7opl::test
