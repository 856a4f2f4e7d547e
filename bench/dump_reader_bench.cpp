// Dump reader throughput on generated dumps of typical records, beside a plain scan of the same
// file that only counts CRs, and the reader's memory at 1 MB and 64 MB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "heap_counter.h"
#include "input/dump_reader.h"
#include "support/dump_builder.h"

namespace vrc7opl {

// Heap bytes in use and their peak, to show what the reader holds whatever the file size.
using bench::heapLive;
using bench::heapPeak;

namespace {
constexpr std::size_t kMegabyte = 1 << 20;

// A dump of the kind a game's sound code leaves: a few register writes per frame, CR LF line
// ends. Written in small pieces so that the generator adds nothing to the peak memory.
class GeneratedDump {
  public:
    explicit GeneratedDump(std::size_t megabytes) {
        char name[] = "/tmp/vrc7opl_bench_XXXXXX";
        int fd = ::mkstemp(name);
        if (fd < 0) std::abort();
        path = name;
        std::uint32_t seed = 12345;
        auto roll = [&seed](std::uint32_t range) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % range;
        };
        DumpBuilder piece;
        while (bytes < megabytes * kMegabyte) {
            static const unsigned kGroups[] = {0x00, 0x10, 0x20, 0x30};
            for (std::uint32_t writes = 1 + roll(6); writes > 0; --writes)
                piece.write(static_cast<int>(kGroups[roll(4)] | roll(6)),
                            static_cast<int>(roll(256)));
            piece.frames(1);
            if (piece.text().size() >= 64 * 1024) flush(fd, piece);
        }
        flush(fd, piece);
        ::close(fd);
    }
    ~GeneratedDump() { ::unlink(path.c_str()); }

    std::string path;
    std::size_t bytes = 0;

  private:
    void flush(int fd, DumpBuilder& piece) {
        const std::string& text = piece.text();
        if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            std::abort();
        }
        bytes += text.size();
        piece = DumpBuilder{};
    }
};

const GeneratedDump& dumpOf(std::size_t megabytes) {
    static std::map<std::size_t, GeneratedDump> dumps;
    return dumps.try_emplace(megabytes, megabytes).first->second;
}

long maxResidentKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One pass of the reader over the file; returns the number of events.
std::size_t readAll(const std::string& path) {
    DumpReader reader;
    if (reader.open(path)) std::abort();
    std::size_t events = 0;
    for (;;) {
        NextEventResult result = reader.nextEvent();
        const InputEvent* event = std::get_if<InputEvent>(&result);
        if (event == nullptr) std::abort();
        if (event->kind == InputEventKind::End) break;
        benchmark::DoNotOptimize(event->value);
        ++events;
    }
    return events;
}

// The plain scan: the same blocks from the OS, counting CRs and nothing else.
std::size_t countCarriageReturns(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    static std::vector<char> block(DumpReader::blockCapacity);
    std::size_t count = 0;
    for (;;) {
        ssize_t got = ::read(fd, block.data(), block.size());
        if (got <= 0) break;
        count += static_cast<std::size_t>(std::count(block.data(), block.data() + got, '\r'));
    }
    ::close(fd);
    return count;
}

void BM_DumpReader(benchmark::State& state) {
    const GeneratedDump& dump = dumpOf(static_cast<std::size_t>(state.range(0)));
    std::size_t events = 0;
    std::size_t heapBefore = heapLive.load();
    heapPeak = heapBefore;
    for (auto _ : state) events = readAll(dump.path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dump.bytes));
    state.counters["events"] = static_cast<double>(events);
    state.counters["reader_heap_peak_kB"] = static_cast<double>(heapPeak - heapBefore) / 1024.0;
    state.counters["process_maxrss_kB"] = static_cast<double>(maxResidentKilobytes());
}

void BM_CrScan(benchmark::State& state) {
    const GeneratedDump& dump = dumpOf(static_cast<std::size_t>(state.range(0)));
    std::size_t count = 0;
    for (auto _ : state) count = countCarriageReturns(dump.path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dump.bytes));
    state.counters["crs"] = static_cast<double>(count);
}

// Both passes in every iteration, so that their ratio comes from the same conditions.
void BM_ReaderToCrScan(benchmark::State& state) {
    const GeneratedDump& dump = dumpOf(static_cast<std::size_t>(state.range(0)));
    using Clock = std::chrono::steady_clock;
    Clock::duration readerTime{};
    Clock::duration scanTime{};
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(readAll(dump.path));
        auto middle = Clock::now();
        benchmark::DoNotOptimize(countCarriageReturns(dump.path));
        auto end = Clock::now();
        readerTime += middle - start;
        scanTime += end - middle;
    }
    auto megabytesPerSecond = [&](Clock::duration time) {
        double seconds = std::chrono::duration<double>(time).count();
        return static_cast<double>(dump.bytes) * static_cast<double>(state.iterations()) /
               kMegabyte / seconds;
    };
    state.counters["reader_MB/s"] = megabytesPerSecond(readerTime);
    state.counters["crscan_MB/s"] = megabytesPerSecond(scanTime);
    state.counters["reader/crscan"] = megabytesPerSecond(readerTime) / megabytesPerSecond(scanTime);
}
}  // namespace

// 1 MB before 64 MB, so that the process peak of the larger file shows any growth.
BENCHMARK(BM_DumpReader)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrScan)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderToCrScan)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace vrc7opl
