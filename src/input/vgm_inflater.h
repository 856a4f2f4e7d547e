#pragma once

// The VGM reader's gzip inflater, kept apart from the reading of commands: the reader's files
// (vgm_reader.cpp, vgm_inflate.cpp) share it, and nothing else sees zlib.

#include <sys/types.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>

#include "input/vgm_reader.h"

namespace vrc7opl {

// An inflate state kept part-way through a gzip stream (see Inflater::atLoop). Outside the
// inflater, so that its default member values are usable where the inflater is defined.
struct InflateCheckpoint {
    z_stream stream{};
    std::uint64_t offset = 0;
    off_t fileOffset = 0;
};

struct VgmReader::Inflater {
    z_stream stream{};
    bool ready = false;
    bool memberEnded = false;  // a gzip member ended: another may follow it
    bool ended = false;
    std::string fault;  // what inflate found wrong, once the bytes before it are used
    // The stream's state where the output reached `atLoop.offset`, shortly before the loop
    // offset, and where in the file its next compressed byte lies: a pass of the loop starts
    // there instead of inflating everything before it again.
    std::optional<InflateCheckpoint> atLoop;

    // 16 + 15: a gzip wrapper around a deflate stream with the largest window.
    Inflater() { ready = inflateInit2(&stream, 16 + 15) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&stream);
        if (atLoop) inflateEnd(&atLoop->stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    void reset() {
        inflateReset(&stream);
        memberEnded = ended = false;
        fault.clear();
    }
    // In place: zlib's state points back at its stream, which therefore never moves.
    void keepCheckpoint(std::uint64_t offset, off_t fileOffset) {
        atLoop.emplace();
        atLoop->offset = offset;
        atLoop->fileOffset = fileOffset;
        if (inflateCopy(&atLoop->stream, &stream) != Z_OK) atLoop.reset();
    }
    // Back to the checkpoint; false when zlib cannot have the memory for it.
    bool backToCheckpoint() {
        if (ready) inflateEnd(&stream);
        ready = inflateCopy(&stream, &atLoop->stream) == Z_OK;
        memberEnded = ended = false;
        fault.clear();
        return ready;
    }
};

}  // namespace vrc7opl
