// vrc7opl-convert [--track N|all] [--seconds N] IN OUT: a register dump to a VRC7 VGM and
// back, and an NSF to either; the input's format is its content's, the output's its name's
// extension.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/dump_text.h"
#include "formats/vgm.h"
#include "hardware/apu_2a03.h"
#include "input/failure_text.h"
#include "input/input_formats.h"
#include "input/no_writes_notice.h"
#include "input/nsf_settings.h"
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
    "usage: vrc7opl-convert [--track N|all] [--seconds N] IN OUT\n"
    "Converts between a VRC7 register dump and a VRC7 VGM (plain or gzip-compressed), and\n"
    "an NSF or NSFe (the VRC7, the 2A03) to either. The input's format is told by its content;\n"
    "OUT's by its extension: .txt, .vgm or .vgz. A VGM is written as version 1.51, one 0x62\n"
    "wait per frame of a dump; with an NSF's own 2A03 sound beside the VRC7, as 1.61 with the\n"
    "NES APU. A dump made from an NSF has a frame per play tick, and the VRC7 alone.\n"
    "IN - reads standard input; OUT - writes to standard output a VGM of a dump, and a dump\n"
    "of the rest.\n"
    "\n"
    "  --track N    an NSF's song N (default: its starting song); all: every song, each to\n"
    "               OUT's name with -01, -02, ... before its extension\n"
    "  --seconds N  an NSF's song ends after N s at most, whatever length the file gives\n"
    "               (default 150 where it gives none); 5 s of no chip sounding ends it too;\n"
    "               no song plays past 24 h\n";

// The output formats, by the extension of the name.
enum class Kind { Dump, Vgm, Vgz, Unknown };

Kind kindOf(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    // A slash after the last dot means that the dot belongs to a directory: "out.d/song" has no
    // extension.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return Kind::Unknown;
    std::string extension(path.substr(dot + 1));
    // "SONG.VGZ" counts as .vgz. The unsigned char matters: tolower is undefined for the negative
    // values a plain char may have.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "txt") return Kind::Dump;
    if (extension == "vgm") return Kind::Vgm;
    if (extension == "vgz") return Kind::Vgz;
    return Kind::Unknown;
}

int fail(const Failure& failure) { return printFailure("vrc7opl-convert", failure); }

// Polled, not acted on: it is handed to the input and to gzipFile, and convert asks it once more
// before OUT appears. Long work can so end in an orderly way.
bool stopRequested() { return pendingStopSignal() != 0; }

// errorNumber stays 0 where no OS error lies behind the reason. Whether the third argument is text
// or a number picks between this and the overload below.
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
    // An NSF's dump has a frame at each play tick, whatever the time between them.
    bool framesAtTicks = false;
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
    bool wait(const InputEvent& event) {
        if (!dump) {
            tooLong = !vgmHoldsMusic(vgm.music + event.length);
            return !tooLong && vgm.wait(event.length);
        }
        lines.clear();
        if (framesAtTicks) {
            if (event.playTick) appendDumpFrame(lines);
            return writeLines();
        }
        music += event.length;
        for (; frames < music / ticksPerFrame; ++frames) appendDumpFrame(lines);
        return writeLines();
    }
    bool writeLines() { return std::fwrite(lines.data(), 1, lines.size(), file) == lines.size(); }
    // The reader's own set-up of the 2A03 (an NSF player's writes before INIT) waits for the
    // song's first write to the 2A03, and goes just before it: a song that never writes it
    // makes a VGM without the NES APU.
    std::vector<InputEvent> heldSetUp = {};
    bool apuWritten = false;
    // The VGM's music passed what its header can count: no file is made of it.
    bool tooLong = false;
    bool apuWrite(const InputEvent& event) {
        if (event.setUp && !apuWritten) {
            heldSetUp.push_back(event);
            return true;
        }
        apuWritten = true;
        for (const InputEvent& held : heldSetUp)
            if (!vgm.apuWrite(held.registerNumber, held.value)) return false;
        heldSetUp.clear();
        return vgm.apuWrite(event.registerNumber, event.value);
    }
};

// To stderr, as stdout may be carrying the converted data.
void notice(const std::string& line) {
    std::fprintf(stderr, "vrc7opl-convert: %s\n", line.c_str());
}

// What the command line sets besides IN and OUT.
struct NsfChoice {
    std::optional<int> track;
    bool allTracks = false;
    double seconds = 150;
    bool secondsGiven = false;  // then it bounds the file's own length too
};

InputOptions inputOptions(const NsfChoice& choice) {
    InputOptions options;
    options.stopCheck = stopRequested;
    options.track = choice.track;
    options.seconds = choice.seconds;
    options.secondsBoundAll = choice.secondsGiven;
    return options;
}

// The finished file onto standard output, which cannot be renamed into place.
bool copyToStdout(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char block[65536];
    std::size_t got = 0;
    bool written = true;
    // Stops at the first short write, so a closed pipe does not cost reading the rest of the file.
    while (written && (got = std::fread(block, 1, sizeof block, file)) > 0)
        written = std::fwrite(block, 1, got, stdout) == got;
    // A read error also ends the loop with 0 bytes, so it is asked for here. The flush brings out
    // what stdout still buffers; without it a failure could go unseen.
    written = written && !std::ferror(file) && std::fflush(stdout) == 0;
    std::fclose(file);
    return written;
}

// Where the file for standard output is made before it is copied there.
std::string stdoutStage() {
    // An empty TMPDIR is treated like an unset one; it would otherwise put the stage in the root
    // directory.
    const char* directory = std::getenv("TMPDIR");
    return std::string(directory && *directory ? directory : "/tmp") + "/vrc7opl-convert";
}

// The input opened for a conversion, or the exit status of why it is not.
std::variant<std::unique_ptr<Input>, int> openForConvert(const std::string& inPath,
                                                         const NsfChoice& choice) {
    // "-" is standard input, read from its content as a file is.
    auto opened =
        openInput(inPath == "-" ? "/dev/stdin" : inPath, systemFileCalls(), inputOptions(choice));
    if (const auto* failure = std::get_if<Failure>(&opened)) {
        if (failure->isInterrupted()) return exit_status::terminatedBy(pendingStopSignal());
        return fail(Failure{cannotReadLine(inPath, *failure)});
    }
    return std::get<std::unique_ptr<Input>>(std::move(opened));
}

// Both outputs are a VRC7's: a YM2413 song keeps the registers a VRC7 has. The rest would
// reach other registers there (0x0E and 0x0F the custom patch, 0x16 channel 0), and a chip of
// another kind has no VRC7 register at all.
bool keptAsVrc7(const InputEvent& write) {
    if (write.chip == SoundChip::Ym2413) return isVrc7Register(write.registerNumber);
    return write.chip == SoundChip::Vrc7;
}

// The files a conversion writes into before they take OUT's name: a VGZ is the VGM made first,
// then compressed, its header written last.
struct ConvertFiles {
    std::optional<TemporaryOutput> target;
    std::optional<TemporaryOutput> plain;
    const std::string& writtenPath() const { return plain ? plain->path() : target->path(); }
};

std::optional<Failure> createConvertFiles(ConvertFiles& files, const std::string& outPath,
                                          Kind outKind, bool toStdout) {
    const std::string stagePath = toStdout ? stdoutStage() : outPath;
    files.target.emplace(stagePath);
    if (!files.target->created()) return cannot("create", outPath, errno);
    if (outKind == Kind::Vgz) {
        files.plain.emplace(stagePath + ".vgm");
        if (!files.plain->created()) return cannot("create", outPath, errno);
    }
    return std::nullopt;
}

// A write of the 2A03's own registers that the song's program makes (not the reader's set-up,
// nor one of the pseudo registers that tell the card the DMC's bytes and the region).
bool isSongApuWrite(const InputEvent& write) {
    return write.chip == SoundChip::Apu2a03 && !write.setUp &&
           write.registerNumber <= apu::lastCpuRegister;
}

// Whether the 2A03's writes so far can have made a sound: a length loaded on a channel that
// $4015 has on, a DMC sample started, or the DMC's level moved. An NSF's setup alone (every
// register 0, then the channels on) cannot.
struct ApuSoundWatch {
    std::uint8_t enabled = 0;
    bool sounded = false;
    void take(std::uint8_t reg, std::uint8_t value) {
        constexpr std::uint8_t dmcEnable = 0x10;
        constexpr std::uint8_t dmcLevel = 0x11;
        constexpr std::uint8_t lastLengthLoad = 0x0F;  // $4003, $4007, $400B, $400F
        if (reg == apu::status) {
            enabled = value;
            sounded = sounded || (value & dmcEnable) != 0;
        } else if (reg <= lastLengthLoad && (reg & 3) == 3) {
            sounded = sounded || ((enabled >> (reg >> 2)) & 1) != 0;
        } else if (reg == dmcLevel) {
            sounded = sounded || value != 0;
        }
    }
};

// Every event of the input into `output`, until its end: the register writes written, or the
// exit status of a failed read or a stop (`written` false: the output refused a write). A stop
// signal is seen before every event, so that a long song (an NSF's, run on the 6502) ends at
// once; no event holds more than a play tick's or a wait command's work.
std::variant<std::uint64_t, int> copyEvents(Input& input, Output& output, bool& written,
                                            const std::string& inPath) {
    std::uint64_t registerWrites = 0;
    ApuSoundWatch apuSound;
    for (bool more = true; more && written;) {
        if (stopRequested()) return exit_status::terminatedBy(pendingStopSignal());
        // A VGM's loop is kept where its first command lands.
        if (!output.dump && !output.vgm.loopDataAt && input.atLoopStart())
            written = output.vgm.markLoop();
        NextEventResult result = input.nextEvent();
        if (const auto* failure = std::get_if<Failure>(&result)) {
            if (failure->isInterrupted()) return exit_status::terminatedBy(pendingStopSignal());
            return fail(Failure{cannotReadLine(inPath, *failure)});
        }
        const InputEvent event = std::get<InputEvent>(result);
        switch (event.kind) {
            case InputEventKind::Write:
                if (event.chip == SoundChip::Apu2a03) {
                    if (!output.dump) {
                        written = output.apuWrite(event);
                        if (isSongApuWrite(event)) ++registerWrites;
                    } else if (isSongApuWrite(event) && !apuSound.sounded) {
                        apuSound.take(event.registerNumber, event.value);
                        if (apuSound.sounded)
                            notice(inPath +
                                   ": the NES's own channels are left out of a register dump");
                    }
                    break;
                }
                if (!keptAsVrc7(event)) break;
                written = output.registerWrite(event.registerNumber, event.value);
                ++registerWrites;
                break;
            case InputEventKind::Wait:
                written = output.wait(event);
                break;
            case InputEventKind::TruncatedPair:  // an address without its data writes nothing
                break;
            case InputEventKind::End:
                more = false;
                break;
        }
    }
    return registerWrites;
}

// The finished file under OUT's name (or onto standard output), compressed first for a VGZ.
int commitConverted(ConvertFiles& files, const std::string& outPath, bool toStdout) {
    if (files.plain) {
        if (const auto failure =
                gzipFile(files.plain->path(), files.target->path(), stopRequested)) {
            if (failure->isInterrupted()) return exit_status::terminatedBy(pendingStopSignal());
            return fail(cannot("write", outPath, failure->message, failure->errorNumber));
        }
    }
    // A stop signal up to the last moment leaves no file.
    if (stopRequested()) return exit_status::terminatedBy(pendingStopSignal());
    if (toStdout) {
        if (!copyToStdout(files.target->path())) return fail(cannot("write", outPath, errno));
    } else if (!files.target->commitAs(outPath)) {
        return fail(cannot("create", outPath, errno));
    }
    return exit_status::played;
}

int convert(const std::string& inPath, const std::string& outPath, Kind outKind,
            const NsfChoice& choice) {
    auto opened = openForConvert(inPath, choice);
    if (const int* status = std::get_if<int>(&opened)) return *status;
    Input& input = *std::get<std::unique_ptr<Input>>(opened);
    const InputDescription about = input.description();
    const bool dumpIn = about.format == registerDumpFormat;
    const bool toStdout = outPath == "-";
    if (toStdout) outKind = dumpIn ? Kind::Vgm : Kind::Dump;
    // The input's format is its content's; the output's is its name's.
    if (dumpIn && outKind == Kind::Dump)
        return fail(
            Failure{"both are dumps: '" + printableText(outPath) + "' must be named .vgm or .vgz",
                    exit_status::refused});
    if (const auto refused = input.refusal(inPath)) return fail(*refused);
    for (const std::string& line : input.notices(inPath)) notice(line);
    // A VGM too long for its header is refused before any of it is written, where the input
    // tells its length; else when the music gets there.
    if (outKind != Kind::Dump && about.length && !vgmHoldsMusic(*about.length))
        return fail(cannot("write", outPath, std::string(vgmTooLongReason)));

    ConvertFiles files;
    if (const auto failure = createConvertFiles(files, outPath, outKind, toStdout))
        return fail(*failure);
    if (about.holds(SoundChip::Ym2413))
        std::fprintf(stderr,
                     "vrc7opl-convert: %s is a YM2413 song; keeping its six melody channels as "
                     "a VRC7\n",
                     inPath.c_str());
    // Read back too: a VGM's header may grow at its end.
    std::FILE* file = std::fopen(files.writtenPath().c_str(), "w+b");
    if (!file) return fail(cannot("create", outPath, errno));
    Output output{file, outKind == Kind::Dump, about.waitsAtPlayTicks, {}, {}, 0, 0};
    output.vgm.file = file;
    output.vgm.vrc7 = about.holds(SoundChip::Vrc7) || about.holds(SoundChip::Ym2413);
    if (about.frameRate != 0) output.vgm.rate = about.frameRate;
    bool written = output.dump || output.vgm.begin();
    const auto copied = copyEvents(input, output, written, inPath);
    if (const int* status = std::get_if<int>(&copied)) {
        std::fclose(file);
        return *status;
    }
    for (const std::string& line : input.endNotices(inPath)) notice(line);
    if (written && !output.dump) written = output.vgm.end(about.tags);
    if (std::fclose(file) != 0) written = false;
    if (output.tooLong) return fail(cannot("write", outPath, std::string(vgmTooLongReason)));
    if (!written) return fail(cannot("write", outPath, errno));
    // Silence from start to end is most often the wrong file: no file of it is left.
    if (std::get<std::uint64_t>(copied) == 0)
        return fail(Failure{noWritesNotice(printableText(inPath), about)});
    return commitConverted(files, outPath, toStdout);
}

// `--track all`: every song of the NSF, each to its own file; the first that fails ends the run.
int convertAllTracks(const std::string& inPath, const std::string& outPath, Kind outKind,
                     const NsfChoice& choice) {
    auto opened = openInput(inPath, systemFileCalls(), inputOptions({}));
    if (const auto* failure = std::get_if<Failure>(&opened)) {
        if (failure->isInterrupted()) return exit_status::terminatedBy(pendingStopSignal());
        return fail(Failure{cannotReadLine(inPath, *failure)});
    }
    const int songs = std::get<std::unique_ptr<Input>>(opened)->description().trackCount;
    if (songs == 0)
        return fail(Failure{
            "--track all converts an NSF's songs: '" + printableText(inPath) + "' is not an NSF",
            exit_status::refused});
    for (int song = 1; song <= songs; ++song) {
        NsfChoice one = choice;
        one.allTracks = false;
        one.track = song;
        const std::string songPath = nsfTrackPath(outPath, song);
        if (wouldOverwrite(songPath, inPath))
            return fail(Failure{"will not write over the input: '" + printableText(songPath) +
                                    "' is the file to convert",
                                exit_status::refused});
        if (const int status = convert(inPath, songPath, outKind, one);
            status != exit_status::played)
            return status;
    }
    return exit_status::played;
}

// For mistakes in an option's argument: the message plus a pointer to the help, where an unknown
// option prints the full usage.
Failure usageError(const std::string& message) {
    return Failure{message + "\nTry 'vrc7opl-convert --help'.", exit_status::refused};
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
    NsfChoice choice;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word != "--track" && word != "--seconds") {
            if (word.size() > 1 && word[0] == '-') {
                std::fprintf(stderr, "vrc7opl-convert: unknown option '%s'\n",
                             printableText(std::string(word)).c_str());
                std::fputs(usage, stderr);
                return exit_status::refused;
            }
            operands.emplace_back(word);
            continue;
        }
        if (i + 1 == argc)
            return fail(usageError("option '" + std::string(word) + "' needs an argument"));
        const std::string value = argv[++i];
        if (word == "--track") {
            choice.allTracks = value == "all";
            choice.track = parseNsfTrack(value);
            if (!choice.allTracks && !choice.track)
                return fail(usageError("invalid track '" + printableText(value) + "' (" +
                                       std::string(nsfTrackAccepted) + ", or all)"));
        } else if (const auto seconds = parseNsfSeconds(value)) {
            choice.seconds = *seconds;
            choice.secondsGiven = true;
        } else {
            return fail(usageError("invalid length '" + printableText(value) + "' (" +
                                   std::string(nsfSecondsAccepted) + ")"));
        }
    }
    if (operands.size() != 2) {
        std::fputs(usage, stderr);
        return exit_status::refused;
    }
    const std::string& in = operands[0];
    const std::string& outPath = operands[1];
    // "-" takes its format from the input's.
    const Kind out = outPath == "-" ? Kind::Dump : kindOf(outPath);
    if (outPath == "-" && ::isatty(STDOUT_FILENO) == 1)
        return fail(Failure{"will not write to a terminal: name a file, or send - to a pipe",
                            exit_status::refused});
    if (choice.allTracks && (in == "-" || outPath == "-"))
        return fail(
            Failure{"--track all reads the file once per song and writes a file per "
                    "song: name both, not -",
                    exit_status::refused});
    if (out == Kind::Unknown)
        return fail(Failure{"cannot tell the format to write to '" + printableText(outPath) +
                                "' (names end in .txt, .vgm or .vgz)",
                            exit_status::refused});
    if (in != "-" && outPath != "-" && wouldOverwrite(outPath, in))
        return fail(Failure{"will not write over the input: '" + printableText(outPath) +
                                "' is the file to convert",
                            exit_status::refused});
    installStopSignalHandlers();
    if (choice.allTracks) return convertAllTracks(in, outPath, out, choice);
    return convert(in, outPath, out, choice);
}

}  // namespace vrc7opl

int main(int argc, char** argv) { return vrc7opl::programMain(argc, argv); }
