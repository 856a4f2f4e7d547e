// The 6502's speed on a tight loop from RAM (loads, stores, an add, a read-modify-write and a
// branch), through a bus of plain function pointers as the NSF player's: emulated cycles per
// second of the host's time.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "input/cpu6502.h"

namespace vrc7opl {

namespace {

struct Ram {
    std::array<std::uint8_t, 0x10000> bytes{};
};

std::uint8_t readRam(void* context, std::uint16_t address) {
    return static_cast<Ram*>(context)->bytes[address];
}

void writeRam(void* context, std::uint16_t address, std::uint8_t value, std::uint64_t) {
    static_cast<Ram*>(context)->bytes[address] = value;
}

// $8000: LDX #0; loop: LDA $0200,X; ADC #1; STA $0200,X; INC $10; INX; BNE loop; JMP $8000
constexpr std::uint8_t kLoop[] = {0xA2, 0x00, 0xBD, 0x00, 0x02, 0x69, 0x01, 0x9D, 0x00,
                                  0x02, 0xE6, 0x10, 0xE8, 0xD0, 0xF3, 0x4C, 0x00, 0x80};

void BM_Cpu6502TightLoop(benchmark::State& state) {
    Ram ram;
    for (std::size_t i = 0; i < sizeof kLoop; ++i) ram.bytes[0x8000 + i] = kLoop[i];
    const CpuBus bus{&ram, readRam, writeRam};
    Cpu6502 cpu;
    cpu.pc = 0x8000;
    constexpr std::uint64_t kSlice = 1'000'000;
    for (auto _ : state) {
        runCpu(cpu, bus, cpu.cycles + kSlice, 0xFFFF);
        benchmark::DoNotOptimize(cpu.a);
    }
    state.counters["cycles_per_second"] =
        benchmark::Counter(static_cast<double>(cpu.cycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Cpu6502TightLoop);

}  // namespace

}  // namespace vrc7opl
