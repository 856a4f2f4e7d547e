// VGM reading beside the dump reader on the same music: events per second for a dump, a VGM
// and a VGZ of one generated song, the VGZ also in MB/s of inflated data; and the VGM reader's
// heap peak for a short and a long song, which stays the same.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "formats/dump_text.h"
#include "formats/gzip.h"
#include "heap_counter.h"
#include "input/dump_reader.h"
#include "input/vgm_reader.h"
#include "reader_events.h"
#include "support/vgm_builder.h"

namespace vrc7opl {
using bench::heapLive;
using bench::heapPeak;
using bench::readAllEvents;
namespace {

void writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0)
        std::abort();
}

// One generated song as a dump, a VGM and a VGZ: a few register writes a frame.
struct Song {
    std::string dir, dump, vgm, vgz;
    std::uint64_t events = 0;
    std::uint64_t vgmBytes = 0;

    explicit Song(int frames) {
        char pattern[] = "/tmp/vrc7opl_vgm_bench_XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        dir = pattern;
        dump = dir + "/song.txt";
        vgm = dir + "/song.vgm";
        vgz = dir + "/song.vgz";
        std::string text;
        test::VgmBuilder commands;
        std::uint32_t seed = 12345;
        const auto roll = [&seed](std::uint32_t range) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % range;
        };
        for (int f = 0; f < frames; ++f) {
            for (std::uint32_t writes = 1 + roll(6); writes > 0; --writes) {
                static const unsigned groups[] = {0x00, 0x10, 0x20, 0x30};
                const auto reg = static_cast<std::uint8_t>(groups[roll(4)] | roll(6));
                const auto value = static_cast<std::uint8_t>(roll(256));
                appendDumpWrite(text, reg, value);
                commands.write(reg, value);
                ++events;
            }
            appendDumpFrame(text);
            commands.frame();
            ++events;
        }
        const std::string file = commands.bytes();
        vgmBytes = file.size();
        writeFile(dump, text);
        writeFile(vgm, file);
        const auto compressed = gzipBytes(
            std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), 6);
        writeFile(vgz, std::string(compressed.begin(), compressed.end()));
    }
    // The song's folder goes with it, at the benchmark's exit.
    ~Song() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

const Song& song() {
    static const Song made(200000);  // about 55 minutes
    return made;
}

template <typename Reader>
void readSong(benchmark::State& state, const std::string& path, bool inflatedBytes) {
    std::uint64_t events = 0;
    for (auto _ : state) {
        Reader reader;
        if (reader.open(path)) std::abort();
        events = readAllEvents(reader);
    }
    if (events != song().events) std::abort();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events));
    if (inflatedBytes)
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * song().vgmBytes));
}

void BM_DumpReaderEvents(benchmark::State& state) {
    readSong<DumpReader>(state, song().dump, false);
}
void BM_VgmReaderEvents(benchmark::State& state) { readSong<VgmReader>(state, song().vgm, false); }
void BM_VgzReaderEventsAndInflatedBytes(benchmark::State& state) {
    readSong<VgmReader>(state, song().vgz, true);
}

// The heap at its peak while a VGZ of `frames` frames is read, less what was in use before.
void BM_VgzReaderHeapPeak(benchmark::State& state) {
    const Song made(static_cast<int>(state.range(0)));
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = heapLive.load();
        heapPeak = before;
        {
            VgmReader reader;
            if (reader.open(made.vgz)) std::abort();
            readAllEvents(reader);
        }
        peak = heapPeak.load() - before;
    }
    state.counters["inflated_MB"] = static_cast<double>(made.vgmBytes) / (1 << 20);
    state.counters["heap_peak_KiB"] = static_cast<double>(peak) / 1024;
}

BENCHMARK(BM_DumpReaderEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VgmReaderEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VgzReaderEventsAndInflatedBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VgzReaderHeapPeak)
    ->Arg(3600)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vrc7opl
