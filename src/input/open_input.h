#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "formats/vgm.h"
#include "input/dump_reader.h"
#include "input/input_event.h"
#include "input/nsf_reader.h"
#include "input/vgm_reader.h"
#include "platform/failure.h"
#include "platform/file_calls.h"

namespace vrc7opl {

struct InputOptions {
    // Asked between block reads (a long stretch of skipped records makes no event); when it
    // says stop, the open or the read ends with Failure::Kind::Interrupted.
    std::function<bool()> stopCheck;
    // A VGM goes back to its loop offset at its end, for ever (see VgmReader).
    bool loopReplay = false;
    // An NSF's song (1-based; nothing: the file's own first), and how long it plays at most
    // where the file does not say (see NsfReader).
    std::optional<int> track{};
    std::optional<double> seconds{};
    // An NSFe's own length for the song applies where it gives one.
    bool knownLength = true;
};

// An open input: the reader that its first bytes chose, handing out one event at a time.
class Input {
  public:
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    NextEventResult nextEvent();
    void close();

    InputFormat format() const;
    // The VGM reader, for what a VGM tells of itself; nothing for a dump.
    const VgmReader* vgm() const { return std::get_if<VgmReader>(&reader_); }
    // The NSF reader, for what an NSF tells of itself (title, artist, copyright, the song of
    // how many) and what its program used that is not heard (the console's own channels,
    // other expansion chips); nothing for other inputs.
    const NsfReader* nsf() const { return std::get_if<NsfReader>(&reader_); }
    // Bytes taken from the file so far (compressed, for a VGZ).
    std::uint64_t bytesRead() const;

  private:
    friend std::variant<std::unique_ptr<Input>, Failure> openInput(const std::string&, FileCalls,
                                                                   InputOptions);
    std::variant<std::monostate, DumpReader, VgmReader, NsfReader> reader_;
};

// Opens the input at `path` read-only and tells its format once, by its first bytes: a VGM
// (plain or gzip), an NSF or NSFe, else a register dump. The file is opened once and its first
// bytes go to the reader, so that a FIFO loses nothing.
std::variant<std::unique_ptr<Input>, Failure> openInput(const std::string& path,
                                                        FileCalls files = systemFileCalls(),
                                                        InputOptions options = {});

}  // namespace vrc7opl
