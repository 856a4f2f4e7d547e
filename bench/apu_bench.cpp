// The 2A03 source's cost: a busy song (all five channels changing every frame, the noise
// through all its periods, a DMC sample at the fastest rate) rendered through ApuSource, in
// CPU seconds per second of music, beside the default OPL core rendering the same seconds
// in the same run; apu_over_nuked is the ratio to read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "card/apu_source.h"
#include "card/emulated_card.h"
#include "support/apu_stream.h"
#include "thread_cpu.h"

namespace vrc7opl {

namespace {

constexpr double seconds = 10;

// The CPU's writes of the song, one frame's worth every 1/60 s.
std::vector<ApuWrite> busySong() {
    std::vector<ApuWrite> writes = {{0, 0x15, 0x1F}, {0, 0x08, 0xFF}, {0, 0x10, 0x4F},
                                    {0, 0x12, 0x00}, {0, 0x13, 0x10}, {0, 0x17, 0x40}};
    const int frames = static_cast<int>(seconds * 60);
    for (int frame = 0; frame < frames; ++frame) {
        const auto at = static_cast<std::uint64_t>(frame) * ntscCpuHz / 60 + 100;
        const auto add = [&](std::uint16_t reg, int value) {
            writes.push_back({at, reg, static_cast<std::uint8_t>(value)});
        };
        const int note = (frame * 7) % 48;
        add(0x00, (frame / 4 % 4) << 6 | 0x30 | (15 - frame % 8));
        add(0x02, 60 + note * 9);
        add(0x03, (frame % 16 == 0 ? 0x08 : 0) | (note > 30 ? 1 : 0));
        add(0x04, (frame / 3 % 4) << 6 | 0x30 | (12 - frame % 6));
        add(0x06, 200 + note * 13);
        add(0x07, 0x08 | (note > 20 ? 2 : 1));
        add(0x0A, 80 + note * 5);
        add(0x0B, 0x08 | (note > 25 ? 1 : 0));
        add(0x0C, 0x30 | (15 - frame % 16));
        add(0x0E, (frame % 32 >= 16 ? 0x80 : 0) | frame % 16);
        add(0x0F, 0x08);
        if (frame % 8 == 0) add(0x15, 0x1F);
        add(0x11, frame % 64);
    }
    return writes;
}

void BM_ApuBusySong(benchmark::State& state) {
    const auto memory = [](std::uint16_t address) {
        return static_cast<std::uint8_t>(address * 113 + (address >> 5));
    };
    const std::uint64_t end = static_cast<std::uint64_t>(seconds * ntscCpuHz);
    const auto card = cardWrites(busySong(), memory, end);
    const auto frames = static_cast<std::size_t>(seconds * oplNativeRate);
    double apuCpu = 0, nukedCpu = 0;
    for (auto _ : state) {
        double start = threadCpuSeconds();
        ApuSource source;
        const auto out = renderWrites(source, card, frames);
        benchmark::DoNotOptimize(out.data());
        apuCpu += threadCpuSeconds() - start;

        // The same seconds of the default OPL core, six notes sounding.
        start = threadCpuSeconds();
        EmulatedCard opl = makeEmulatedCard(OplCore::Nuked);
        const auto set = [&](int reg, int value) {
            writeOpl(opl, static_cast<std::uint16_t>(reg), static_cast<std::uint8_t>(value));
        };
        for (int ch = 0; ch < 6; ++ch) {
            const int op = ch % 3 + ch / 3 * 8;
            set(0x20 + op, 0x01);
            set(0x23 + op, 0x01);
            set(0x43 + op, 0x10);
            set(0x63 + op, 0xF4);
            set(0xA0 + ch, 0x80 + ch * 20);
            set(0xB0 + ch, 0x31);
        }
        std::vector<std::int16_t> stereo(2 * 1024);
        for (std::size_t done = 0; done < frames; done += 1024) {
            renderCard(opl, stereo.data(), std::min<std::size_t>(1024, frames - done));
        }
        benchmark::DoNotOptimize(stereo.data());
        nukedCpu += threadCpuSeconds() - start;
    }
    const double music = seconds * static_cast<double>(state.iterations());
    state.counters["apu_cpu_per_music_s"] = apuCpu / music;
    state.counters["nuked_cpu_per_music_s"] = nukedCpu / music;
    state.counters["apu_over_nuked"] = apuCpu / nukedCpu;
    state.counters["card_writes"] = static_cast<double>(card.size());
}
BENCHMARK(BM_ApuBusySong)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

}  // namespace vrc7opl
