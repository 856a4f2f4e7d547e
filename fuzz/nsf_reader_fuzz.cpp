// Arbitrary bytes as an NSF or NSFe, as they are and as the program after a valid header:
// parsed, then run on the 6502 by the NSF reader through an in-memory FileCalls for a bounded
// music time. Checks that what the parse gives holds together, that the reader ends by the
// bound with its waits adding up to no more, that its events stay under what the cycles allow,
// that each write names a chip the description lists, the 2A03's a register it has (the region
// first of all),
// that its end or failure stays, and that block sizes, interrupted reads and stop checks change
// nothing it hands out.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/bytes.h"
#include "formats/nsf.h"
#include "hardware/apu_2a03.h"
#include "input/nsf_reader.h"
#include "memory_file.h"

using namespace vrc7opl;
using vrc7opl::fuzz::check;
using vrc7opl::fuzz::memoryCalls;
using vrc7opl::fuzz::MemoryFile;

namespace {

// Music long enough for a program's loops to go round many ticks, short enough for many runs.
constexpr double musicSeconds = 1.0;
constexpr Ticks musicTicks = static_cast<Ticks>(musicSeconds * ticksPerSecond);
// The CPU clock, above both regions' (1.79 and 1.66 MHz).
constexpr std::uint64_t cpuHz = 1'790'000;
// The unsteady run is compared on its first events only: past the open, the bytes are the same.
constexpr std::size_t comparedEvents = 256;

struct Outcome {
    std::vector<InputEvent> events;
    std::string failure;
    std::uint64_t bytesRead = 0;
    bool operator==(const Outcome&) const = default;
};

std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What parseNsf gives for a file of `size` bytes: its program within them, its songs and
// banks within reach.
void checkImage(const NsfImage& image, std::size_t size) {
    check(image.programOffset <= size && image.programLength <= size - image.programOffset,
          "the program lies past the file");
    check(image.programLength > 0 && image.programLength <= nsf::maxProgramBytes,
          "the program's length");
    check(image.songs >= 1 && image.startSong >= 1 && image.startSong <= image.songs,
          "the starting song");
    check(image.loadAddress >= 0x8000 && image.initAddress >= 0x8000 && image.playAddress >= 0x8000,
          "an address below $8000");
    check(image.ntscPeriodMicroseconds > 0 && image.palPeriodMicroseconds > 0, "a period of 0");
    // A bank past the program is kept: it reads as zeros.
}

void checkParse(std::span<const std::uint8_t> bytes) {
    const auto whole = parseNsf(bytes, true);
    if (const auto* failure = std::get_if<Failure>(&whole)) {
        check(failure->byteOffset.value_or(0) <= bytes.size(), "failure offset");
        return;
    }
    checkImage(std::get<NsfImage>(whole), bytes.size());
}

// The events a song may hand out in `musicTicks` at most: a wait and a write for each data
// write (one every 3 cycles at most: a read-modify-write's two writes take 6) and for each DMC
// byte's start (one every 400 cycles at most, PAL's fastest rate), a wait for each play tick,
// the song start's 24 2A03 writes, the end.
std::size_t eventBound(const NsfImage& image) {
    const std::uint64_t period =
        std::min(image.ntscPeriodMicroseconds, image.palPeriodMicroseconds);
    const std::uint64_t ticks = static_cast<std::uint64_t>(musicSeconds * 1e6) / period + 2;
    const std::uint64_t cycles = static_cast<std::uint64_t>(musicSeconds * cpuHz) + 2;
    return 2 * ticks + 2 * (cycles / 3 + 1) + 2 * (cycles / 400 + 1) + 24 + 4;
}

Outcome readAll(std::string_view bytes, bool unsteady) {
    MemoryFile file{bytes};
    file.unsteady = unsteady;
    file.state = static_cast<std::uint32_t>(bytes.size());
    NsfReader reader(memoryCalls(file));
    reader.setOptions({.seconds = musicSeconds, .knownLength = false});
    // The whole file is read at the open: a stop now and then in the first tries, and then
    // none, lets a long file through.
    int tries = 0;
    if (unsteady) reader.setStopCheck([&] { return tries < 4 && file.roll() % 7 == 0; });
    Outcome outcome;
    std::optional<Failure> opened;
    do {
        file.position = 0;
        opened = reader.open("fuzz.nsf");
        ++tries;
    } while (opened && opened->isInterrupted());
    outcome.bytesRead = reader.bytesRead();
    check(outcome.bytesRead <= bytes.size(), "read past the file");
    if (opened) {
        check(opened->byteOffset.value_or(0) <= bytes.size(), "failure offset");
        outcome.failure = opened->message;
        return outcome;
    }
    checkImage(reader.image(), bytes.size());
    check(reader.length() == musicTicks, "the song's length is not the bound");

    const std::size_t bound = eventBound(reader.image());
    const InputDescription description = reader.description();
    check(description.holds(SoundChip::Apu2a03), "the 2A03 is not listed");
    Ticks total = 0;
    bool first = true;
    for (;;) {
        const NextEventResult result = reader.nextEvent();
        check(!isInterrupted(result), "a read interrupted after the open");
        if (const auto* failure = std::get_if<Failure>(&result)) {
            outcome.failure = failure->message;
            break;
        }
        const InputEvent event = std::get<InputEvent>(result);
        if (outcome.events.size() < comparedEvents || !unsteady) outcome.events.push_back(event);
        if (event.kind == InputEventKind::Write) {
            check(description.holds(event.chip), "a write to a chip not listed");
            if (event.chip == SoundChip::Apu2a03)
                check(event.registerNumber <= apu::frameCounter ||
                          (event.registerNumber >= apu::dmcStartByte &&
                           event.registerNumber <= apu::sampleByte),
                      "a 2A03 register it does not have");
            check(
                !first || (event.chip == SoundChip::Apu2a03 && event.registerNumber == apu::region),
                "the region is not the first write");
            first = false;
        }
        if (event.kind == InputEventKind::Wait) {
            // A play tick that falls on the last write's time keeps its wait, of no length.
            check(event.length > 0 || event.playTick, "a wait of nothing");
            total += event.length;
            check(total <= musicTicks, "the waits run past the bound");
        }
        if (event.kind == InputEventKind::End) {
            // The silence that ends a song lasts longer than the bound.
            check(total == musicTicks, "the song ended before its length");
            break;
        }
        check(outcome.events.size() <= bound, "more events than the cycles allow");
        if (unsteady && outcome.events.size() == comparedEvents) return outcome;
    }
    const NextEventResult again = reader.nextEvent();
    if (outcome.failure.empty())
        check(std::holds_alternative<InputEvent>(again) &&
                  std::get<InputEvent>(again).kind == InputEventKind::End,
              "the end did not stay");
    else
        check(std::holds_alternative<Failure>(again) &&
                  std::get<Failure>(again).message == outcome.failure,
              "the failure did not stay");
    return outcome;
}

// The bytes as the program of a one-song NTSC NSF for the VRC7, loaded at $8000 with INIT
// there and PLAY half way in; banked when the first byte is odd and the program spans banks.
std::string withHeader(std::string_view program) {
    std::vector<std::uint8_t> header(nsf::headerSize, 0);
    std::copy(nsfMagic.begin(), nsfMagic.end(), header.begin());
    header[nsf::versionField] = 1;
    header[nsf::songsField] = 1;
    header[nsf::startSongField] = 1;
    putLe16(header, nsf::loadField, 0x8000);
    putLe16(header, nsf::initField, 0x8000);
    putLe16(header, nsf::playField, static_cast<std::uint16_t>(0x8000 + program.size() / 2));
    putLe16(header, nsf::ntscPeriodField, nsf::ntscPeriod);
    header[nsf::chipsField] = nsf::vrc7Chip;
    const std::size_t banks = (program.size() + nsf::bankSize - 1) / nsf::bankSize;
    if (!program.empty() && (program[0] & 1) && banks > 1)
        for (std::size_t slot = 0; slot < nsf::bankSlots; ++slot)
            header[nsf::banksField + slot] = static_cast<std::uint8_t>(slot % banks);
    return std::string(header.begin(), header.end()).append(program);
}

// With `unsteady` on, reads the file again in unsteady blocks, which must change none of its
// first events.
void readAndCheck(std::string_view bytes, bool unsteady) {
    checkParse(asBytes(bytes));
    Outcome steady = readAll(bytes, false);
    if (!unsteady) return;
    if (steady.events.size() >= comparedEvents) {
        steady.events.resize(comparedEvents);
        steady.failure.clear();
    }
    check(readAll(bytes, true) == steady, "unsteady reads changed the events");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    readAndCheck(bytes, true);
    // Behind a header the bytes are read as they were: the program's run is what is new.
    if (!bytes.empty()) readAndCheck(withHeader(bytes), false);
    return 0;
}
