// The NSF reader's cost: a 3-minute song (examples/vrc7-tune.nsf read for 180 s of music) in
// time per song and events per second, and the same for the tune with the 2A03's channels and
// DPCM drums beside the VRC7 (examples/vrc7-apu-tune.nsf: the APU run beside the 6502); and what a
// 1 MB banked NSF (256 banks of 4 KB, a PLAY that maps another bank each tick) holds while 60 s of
// it are read: the heap at its peak and the process's peak resident set.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/nsf.h"
#include "heap_counter.h"
#include "input/nsf_reader.h"
#include "reader_events.h"
#include "support/nsf_builder.h"

namespace vrc7opl {
using bench::heapLive;
using bench::heapPeak;
using bench::readAllEvents;
namespace {

const std::string examples = std::string(VRC7OPL_SOURCE_DIR) + "/examples/";

void threeMinutes(benchmark::State& state, const std::string& path) {
    std::uint64_t events = 0;
    for (auto _ : state) {
        NsfReader reader;
        reader.setOptions({.seconds = 180.0});
        if (reader.open(path)) std::abort();
        events = readAllEvents(reader);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events));
    state.counters["events_per_song"] = static_cast<double>(events);
}

void BM_NsfReaderThreeMinuteSong(benchmark::State& state) {
    threeMinutes(state, examples + "vrc7-tune.nsf");
}
void BM_NsfReaderThreeMinuteSongWithThe2a03(benchmark::State& state) {
    threeMinutes(state, examples + "vrc7-apu-tune.nsf");
}

// 256 banks of 4 KB, each starting with its own number. INIT at $8000 in bank 0, which stays
// at $8000-$8FFF; PLAY maps the next bank at $9000-$FFFF's seven slots by turns and writes the
// number it finds there to the VRC7, keyed on.
std::string bankedNsf() {
    constexpr std::size_t banks = 256;
    test::NsfBuilder nsf;
    nsf.set8(nsf::chipsField, nsf::vrc7Chip);
    for (std::size_t slot = 0; slot < nsf::bankSlots; ++slot)
        nsf.set8(nsf::banksField + slot, static_cast<std::uint8_t>(slot));
    // INIT: key channel 0 on. PLAY: INC $00; LDX $01 (the slot, 1-7); LDA $00;
    // STA $5FF8,X; then register $10 gets the byte at the slot's start, read through the
    // pointer at $02 (low byte 0, high $80 + 16 * slot, kept in a table).
    using test::operator+;
    const test::Bytes init =
        test::vrc7Write(0x30, 0x10) + test::vrc7Write(0x20, 0x19) +
        test::Bytes{0xA9, 0x01, 0x85, 0x01, 0xA9, 0x00, 0x85, 0x02, 0x60};  // slot 1, pointer
    const test::Bytes play = {
        0xE6, 0x00,        // INC $00: the next bank
        0xA6, 0x01,        // LDX $01
        0xA5, 0x00,        // LDA $00
        0x9D, 0xF8, 0x5F,  // STA $5FF8,X
        0xBD, 0x00, 0x82,  // LDA $8200,X: the slot's page
        0x85, 0x03,        // STA $03
        0xA9, 0x10,        // LDA #$10
        0x8D, 0x10, 0x90,  // STA $9010
        0xA0, 0x00,        // LDY #0
        0xB1, 0x02,        // LDA ($02),Y
        0x8D, 0x30, 0x90,  // STA $9030
        0xE8,              // INX
        0xE0, 0x08,        // CPX #8
        0xD0, 0x02,        // BNE +2
        0xA2, 0x01,        // LDX #1
        0x86, 0x01,        // STX $01
        0x60,              // RTS
    };
    test::Bytes pages(8);
    for (std::size_t slot = 0; slot < 8; ++slot)
        pages[slot] = static_cast<std::uint8_t>(0x80 + 0x10 * slot);
    nsf.code(0x8000, init).code(0x8100, play).code(0x8200, pages);
    nsf.program.resize(banks * nsf::bankSize, 0);
    for (std::size_t bank = 1; bank < banks; ++bank)
        nsf.program[bank * nsf::bankSize] = static_cast<std::uint8_t>(bank);
    const test::Bytes bytes = nsf.bytes();
    return std::string(bytes.begin(), bytes.end());
}

std::string writeTemporary(const std::string& bytes) {
    char path[] = "/tmp/vrc7opl_nsf_bench_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::close(fd) != 0)
        std::abort();
    return path;
}

long peakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_NsfReaderBankedMegabyteMemory(benchmark::State& state) {
    const std::string path = writeTemporary(bankedNsf());
    std::size_t peak = 0;
    std::uint64_t events = 0;
    for (auto _ : state) {
        const std::size_t before = heapLive.load();
        heapPeak = before;
        {
            NsfReader reader;
            reader.setOptions({.seconds = 60.0});
            if (auto failure = reader.open(path)) {
                std::fprintf(stderr, "%s\n", failure->message.c_str());
                std::abort();
            }
            if (!reader.image().banked || reader.image().bankCount() != 256) std::abort();
            events = readAllEvents(reader);
        }
        peak = heapPeak.load() - before;
    }
    ::unlink(path.c_str());
    // A write and its wait, and the tick's wait, each tick.
    if (events < 3 * 3600) std::abort();
    state.counters["events"] = static_cast<double>(events);
    state.counters["heap_peak_KiB"] = static_cast<double>(peak) / 1024;
    state.counters["peak_RSS_MiB"] = static_cast<double>(peakResidentKiB()) / 1024;
}

BENCHMARK(BM_NsfReaderThreeMinuteSong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NsfReaderThreeMinuteSongWithThe2a03)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NsfReaderBankedMegabyteMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vrc7opl
