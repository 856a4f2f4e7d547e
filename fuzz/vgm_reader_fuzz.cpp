// Arbitrary bytes as a VGM file, as they are, after a valid header, and gzip-compressed, read
// through an in-memory FileCalls. Checks that the reader ends, that its last event or failure
// stays, that it reads nothing past the file, and that block sizes, interrupted reads and stop
// checks change none of the events.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/bytes.h"
#include "formats/gzip.h"
#include "formats/vgm.h"
#include "input/vgm_reader.h"
#include "memory_file.h"

using namespace vrc7opl;
using vrc7opl::fuzz::check;
using vrc7opl::fuzz::memoryCalls;
using vrc7opl::fuzz::MemoryFile;

namespace {

struct Outcome {
    std::vector<InputEvent> events;
    std::string failure;
    bool operator==(const Outcome&) const = default;
};

Outcome readAll(std::string_view bytes, bool unsteady, bool loops) {
    MemoryFile file{bytes};
    file.unsteady = unsteady;
    file.state = static_cast<std::uint32_t>(bytes.size());
    VgmReader reader(memoryCalls(file));
    reader.setLoopReplay(loops);
    if (unsteady) reader.setStopCheck([&file] { return file.roll() % 7 == 0; });
    Outcome outcome;
    std::optional<Failure> opened;
    do {
        file.position = 0;
        opened = reader.open("fuzz.vgm");
    } while (opened && opened->isInterrupted());
    if (opened) {
        check(opened->byteOffset.value_or(0) <= bytes.size() + (1ull << 32), "failure offset");
        outcome.failure = opened->message;
        return outcome;
    }
    // A wait of 0xFFFF samples is 89 frames in 3 bytes; with loops the song may go on for ever.
    const std::size_t bound = loops ? 2000 : 30 * bytes.size() + 2;
    for (;;) {
        NextEventResult result = reader.nextEvent();
        if (isInterrupted(result)) {
            check(unsteady, "interrupted without a stop check");
            continue;
        }
        if (const auto* failure = std::get_if<Failure>(&result)) {
            // Where inflate notices a fault in its input depends on the blocks it was given.
            outcome.failure = failure->message.substr(0, failure->message.find(" at compressed"));
            break;
        }
        outcome.events.push_back(std::get<InputEvent>(result));
        if (outcome.events.back().kind == InputEventKind::End) break;
        if (loops && outcome.events.size() == bound) return outcome;
        check(outcome.events.size() <= bound, "more events than the bytes allow");
    }
    const NextEventResult again = reader.nextEvent();
    check(std::holds_alternative<InputEvent>(again) &&
              std::get<InputEvent>(again).kind == InputEventKind::End,
          "the end did not stay");
    // One pass to the GD3 tag and back, one through the data.
    if (!loops) check(reader.bytesRead() <= 2 * bytes.size(), "read the file more than twice");
    return outcome;
}

std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string gzipped(std::string_view bytes) {
    const std::vector<std::uint8_t> out = gzipBytes(asBytes(bytes), 1);
    return std::string(out.begin(), out.end());
}

// A VRC7 header of version 1.51 with its data at 0x80, before the given commands.
std::string withHeader(std::string_view commands) {
    const auto header = packVgmHeader(vgm::ym2413ClockField, vrc7Clock | vgm::vrc7ClockBit,
                                      {0, static_cast<std::uint32_t>(commands.size()), 0});
    std::string file(header.begin(), header.end());
    if (commands.size() > 2)
        putLe32(file, vgm::loopOffsetField,
                static_cast<std::uint32_t>(vgm::packedHeaderSize + commands[0] % commands.size() -
                                           vgm::loopOffsetField));
    return file.append(commands);
}

void readAndCheck(std::string_view bytes) {
    const Outcome steady = readAll(bytes, false, false);
    check(readAll(bytes, true, false) == steady, "unsteady reads changed the events");
    readAll(bytes, true, true);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    readAndCheck(bytes);
    readAndCheck(withHeader(bytes));
    // Compressed, the same file gives the same events (a gzip file is inflated once only).
    if (!bytes.starts_with("\x1F\x8B")) {
        check(readAll(gzipped(bytes), false, false) == readAll(bytes, false, false),
              "gzip changed the events");
    }
    return 0;
}
