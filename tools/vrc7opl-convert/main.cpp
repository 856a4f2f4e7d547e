// vrc7opl-convert IN OUT: a register dump to a VRC7 VGM and back; the input's format is its
// content's, the output's its name's extension.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "formats/dump_text.h"
#include "formats/vgm.h"
#include "input/failure_text.h"
#include "input/open_input.h"
#include "outputs/gzip_file.h"
#include "platform/exit_status.h"
#include "platform/failure.h"
#include "platform/failure_printer.h"
#include "platform/printable_text.h"
#include "platform/same_file.h"
#include "platform/signals.h"
#include "platform/temporary_output.h"
#include "vrc7_vgm.h"

namespace vrc7opl {

namespace {
constexpr const char* usage =
    "usage: vrc7opl-convert IN OUT\n"
    "Converts between a VRC7 register dump and a VRC7 VGM (plain or gzip-compressed). The\n"
    "input's format is told by its content; OUT's by its extension: .txt, .vgm or .vgz.\n"
    "A VGM is written as version 1.51, one 0x62 wait per frame.\n";

// The output formats, by the extension of the name.
enum class Kind { Dump, Vgm, Vgz, Unknown };

Kind kindOf(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return Kind::Unknown;
    std::string extension(path.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "txt") return Kind::Dump;
    if (extension == "vgm") return Kind::Vgm;
    if (extension == "vgz") return Kind::Vgz;
    return Kind::Unknown;
}

int fail(const Failure& failure) { return printFailure("vrc7opl-convert", failure); }

bool stopRequested() { return pendingStopSignal() != 0; }

Failure cannot(const char* verb, const std::string& path, const std::string& reason,
               int errorNumber = 0) {
    return Failure{std::string("cannot ") + verb + " '" + printableText(path) + "': " + reason,
                   exit_status::failed, errorNumber};
}
// What the OS refused, in its own words.
Failure cannot(const char* verb, const std::string& path, int errorNumber) {
    return cannot(verb, path, std::strerror(errorNumber), errorNumber);
}

// Where the events go: a dump's lines or a VGM's commands.
struct Output {
    std::FILE* file = nullptr;
    bool dump = false;
    Vrc7VgmWriter vgm;
    std::string lines;
    bool registerWrite(std::uint8_t reg, std::uint8_t value) {
        if (!dump) return vgm.registerWrite(reg, value);
        lines.clear();
        appendDumpWrite(lines, reg, value);
        return writeLines();
    }
    // A dump has frames only: a frame record at every 1/60 s that the music passes.
    Ticks music = 0;
    std::uint64_t frames = 0;
    bool wait(Ticks length) {
        if (!dump) return vgm.wait(length);
        music += length;
        lines.clear();
        for (; frames < music / ticksPerFrame; ++frames) appendDumpFrame(lines);
        return writeLines();
    }
    bool writeLines() { return std::fwrite(lines.data(), 1, lines.size(), file) == lines.size(); }
};

int convert(const std::string& inPath, const std::string& outPath, Kind outKind) {
    InputOptions options;
    options.stopCheck = stopRequested;
    auto opened = openInput(inPath, systemFileCalls(), std::move(options));
    if (const auto* failure = std::get_if<Failure>(&opened)) {
        if (failure->isInterrupted()) return exit_status::terminatedBy(pendingStopSignal());
        return fail(Failure{cannotReadLine(inPath, *failure)});
    }
    Input& input = *std::get<std::unique_ptr<Input>>(opened);
    // Both outputs are a VRC7's: a YM2413 song keeps the registers a VRC7 has. The rest would
    // reach other registers there (0x0E and 0x0F the custom patch, 0x16 channel 0).
    const bool ym2413 = input.vgm() != nullptr && !input.vgm()->info().header.vrc7;
    // The input's format is its content's; the output's is its name's.
    if (input.format() == InputFormat::RegisterDump && outKind == Kind::Dump)
        return fail(
            Failure{"both are dumps: '" + printableText(outPath) + "' must be named .vgm or .vgz",
                    exit_status::refused});

    // A VGZ is the VGM made first, then compressed: the header is written last.
    TemporaryOutput target(outPath);
    if (!target.created()) return fail(cannot("create", outPath, errno));
    std::optional<TemporaryOutput> plain;
    if (outKind == Kind::Vgz) {
        plain.emplace(outPath + ".vgm");
        if (!plain->created()) return fail(cannot("create", outPath, errno));
    }
    if (ym2413)
        std::fprintf(stderr,
                     "vrc7opl-convert: %s is a YM2413 song; keeping its six melody channels as "
                     "a VRC7\n",
                     inPath.c_str());
    const std::string& writtenPath = plain ? plain->path() : target.path();
    std::FILE* file = std::fopen(writtenPath.c_str(), "wb");
    if (!file) return fail(cannot("create", outPath, errno));
    Output output{file, outKind == Kind::Dump, Vrc7VgmWriter{file}, {}, 0, 0};
    bool written = output.dump || output.vgm.begin();
    for (bool more = true; more && written;) {
        NextEventResult result = input.nextEvent();
        if (const auto* failure = std::get_if<Failure>(&result)) {
            std::fclose(file);
            if (failure->isInterrupted()) return exit_status::terminatedBy(pendingStopSignal());
            return fail(Failure{cannotReadLine(inPath, *failure)});
        }
        const InputEvent event = std::get<InputEvent>(result);
        switch (event.kind) {
            case InputEventKind::Write:
                if (ym2413 && !isVrc7Register(event.registerNumber)) break;
                written = output.registerWrite(event.registerNumber, event.value);
                break;
            case InputEventKind::Wait:
                written = output.wait(event.length);
                break;
            case InputEventKind::TruncatedPair:  // an address without its data writes nothing
                break;
            case InputEventKind::End:
                more = false;
                break;
        }
    }
    if (written && !output.dump)
        written = output.vgm.end(input.vgm() ? input.vgm()->info().gd3 : std::nullopt);
    if (std::fclose(file) != 0) written = false;
    if (!written) return fail(cannot("write", outPath, errno));
    if (plain) {
        if (const auto failure = gzipFile(plain->path(), target.path(), stopRequested)) {
            if (failure->isInterrupted()) return exit_status::terminatedBy(pendingStopSignal());
            return fail(cannot("write", outPath, failure->message, failure->errorNumber));
        }
    }
    // A stop signal up to the last moment leaves no file.
    if (stopRequested()) return exit_status::terminatedBy(pendingStopSignal());
    if (!target.commitAs(outPath)) return fail(cannot("create", outPath, errno));
    return exit_status::played;
}
}  // namespace

int programMain(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(usage, stdout);
        return exit_status::played;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vrc7opl-convert %s\n", VRC7OPL_VERSION);
        return exit_status::played;
    }
    if (argc != 3) {
        std::fputs(usage, stderr);
        return exit_status::refused;
    }
    const Kind out = kindOf(argv[2]);
    if (out == Kind::Unknown)
        return fail(Failure{"cannot tell the format to write to '" + printableText(argv[2]) +
                                "' (names end in .txt, .vgm or .vgz)",
                            exit_status::refused});
    if (wouldOverwrite(argv[2], argv[1]))
        return fail(Failure{"will not write over the input: '" + printableText(argv[2]) +
                                "' is the file to convert",
                            exit_status::refused});
    installStopSignalHandlers();
    return convert(argv[1], argv[2], out);
}

}  // namespace vrc7opl

int main(int argc, char** argv) { return vrc7opl::programMain(argc, argv); }
