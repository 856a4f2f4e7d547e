#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "formats/vgm.h"
#include "input/dump_reader.h"
#include "input/input_event.h"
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
};

// An open input: the reader that its first bytes chose, handing out one event at a time.
class Input {
  public:
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    NextEventResult nextEvent();
    void close();

    InputFormat format() const {
        return std::holds_alternative<VgmReader>(reader_) ? InputFormat::Vgm
                                                          : InputFormat::RegisterDump;
    }
    // The VGM reader, for what a VGM tells of itself; nothing for a dump.
    const VgmReader* vgm() const { return std::get_if<VgmReader>(&reader_); }
    // Bytes taken from the file so far (compressed, for a VGZ).
    std::uint64_t bytesRead() const;

  private:
    friend std::variant<std::unique_ptr<Input>, Failure> openInput(const std::string&, FileCalls,
                                                                   InputOptions);
    std::variant<std::monostate, DumpReader, VgmReader> reader_;
};

// Opens the input at `path` read-only and tells its format once, by its first bytes: a VGM
// (plain or gzip), else a register dump. The file is opened once and its first bytes go to
// the reader, so that a FIFO loses nothing.
std::variant<std::unique_ptr<Input>, Failure> openInput(const std::string& path,
                                                        FileCalls files = systemFileCalls(),
                                                        InputOptions options = {});

}  // namespace vrc7opl
