// The emulated card's costs: one register write on the player's thread while the render thread
// runs (the player's frame time must not grow), each OPL core's rendering speed over one
// stream of writes, in times real time, and the default core's CPU cost when paced as in
// real time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "card/emulated_card.h"
#include "hardware/opl_port.h"
#include "outputs/card_bus.h"
#include "platform/clock.h"
#include "player/playback.h"
#include "stream_bus.h"
#include "thread_cpu.h"
#include "translate/register_routing.h"

namespace vrc7opl {

namespace {

std::int64_t nowNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// `seconds` of six-channel VRC7 music through the real translation: a note change on every
// channel every 8 frames, the stop sweep at the end.
std::vector<TimedWrite> musicStream(double seconds) {
    StreamBus bus;
    OplPort port(bus);
    TranslationState state;
    startUpMixer(port);
    startUpChip(port, state);
    const std::uint8_t patch[8] = {0x03, 0x21, 0x05, 0x06, 0xE8, 0x81, 0x42, 0x27};
    for (std::uint8_t i = 0; i < 8; ++i) routeRegisterWrite(state, port, i, patch[i]);
    const int frames = static_cast<int>(seconds * 60);
    for (int frame = 0; frame < frames; ++frame) {
        bus.position = samplePosition(frame / 60.0);
        if (frame % 8 != 0) continue;
        for (std::uint8_t ch = 0; ch < 6; ++ch) {
            const int step = frame / 8 + ch * 3;
            routeRegisterWrite(state, port, 0x30 + ch,
                               static_cast<std::uint8_t>((step % 3 == 0 ? 0xF0 : 0x10) | ch));
            routeRegisterWrite(state, port, 0x10 + ch, static_cast<std::uint8_t>(0x80 + step * 13));
            routeRegisterWrite(state, port, 0x20 + ch,
                               static_cast<std::uint8_t>(0x14 + (step % 3) * 2));
        }
    }
    bus.position = samplePosition(seconds);
    port.silenceChip();
    return bus.writes;
}

void renderStream(OplCore core, const std::vector<TimedWrite>& stream, std::int64_t end) {
    EmulatedCard card = makeEmulatedCard(core);
    std::int64_t checksum = 0;
    playInto(card, stream, 0, end, checksum);
    benchmark::DoNotOptimize(checksum);
}

void BM_CoreRender(benchmark::State& state) {
    const auto core = static_cast<OplCore>(state.range(0));
    constexpr double seconds = 10;
    const auto stream = musicStream(seconds);
    for (auto _ : state) renderStream(core, stream, samplePosition(seconds));
    state.SetLabel(oplCoreName(core));
    // Seconds of sound per second of rendering.
    state.counters["x_realtime"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoreRender)
    ->Arg(static_cast<int>(OplCore::Nuked))
    ->Arg(static_cast<int>(OplCore::Mame))
    ->Arg(static_cast<int>(OplCore::Ken))
    ->Arg(static_cast<int>(OplCore::Woody))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The default core alone as the card runs it in real time: a pass every `period` (the
// device's 2 ms, a file's 250 ms), sleeping between, against the same samples in one run
// (period 0). CPU seconds of the thread per second of music: the floor under the player's
// cost with the card, which on a virtual machine lies well above the one-run figure (a core
// that has slept runs slowly for a while).
void BM_CoreAtPace(benchmark::State& state) {
    const double period = static_cast<double>(state.range(0)) / 1000;
    constexpr double seconds = 5;
    const auto stream = musicStream(seconds);
    double cpu = 0;
    for (auto _ : state) {
        EmulatedCard card = makeEmulatedCard(OplCore::Nuked);
        std::int64_t checksum = 0;
        const double cpuStart = threadCpuSeconds();
        const double start = secondsSinceStart();
        std::size_t next = 0;
        for (double music = 0; music < seconds;) {
            music = period > 0 ? std::min(seconds, music + period) : seconds;
            next = playInto(card, stream, next, samplePosition(music), checksum);
            if (period > 0) sleepUntil(start + music);
        }
        benchmark::DoNotOptimize(checksum);
        cpu += threadCpuSeconds() - cpuStart;
    }
    state.SetLabel(period > 0 ? "a pass every " + std::to_string(state.range(0)) + " ms"
                              : "in one run");
    state.counters["cpu_per_music_second"] =
        cpu / (seconds * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CoreAtPace)->Arg(0)->Arg(2)->Arg(250)->Iterations(1)->Unit(benchmark::kMillisecond);

// The player's side of the card: each write timed alone, in frame-sized bursts with the
// render thread working between and during them, as in a run.
void BM_CardWritePath(benchmark::State& state) {
    const std::string path = "/tmp/card_bench_" + std::to_string(::getpid()) + ".wav";
    auto wav = WavWriter::create(path);
    if (!std::holds_alternative<std::unique_ptr<WavWriter>>(wav)) {
        state.SkipWithError("cannot create the WAV file");
        return;
    }
    std::vector<double> costs;
    {
        CardBus bus(makeEmulatedCard(),
                    CardOutputs{nullptr, std::move(std::get<std::unique_ptr<WavWriter>>(wav))},
                    secondsSinceStart, secondsSinceStart());
        constexpr int burst = 60;  // about a busy frame's register writes
        std::uint8_t value = 0;
        for (auto _ : state) {
            for (int i = 0; i < burst; ++i) {
                const std::int64_t t0 = nowNanoseconds();
                bus.writeRegister(0, static_cast<std::uint8_t>(0xA0 + (2 * i & 7) % 6), value++);
                const std::int64_t t1 = nowNanoseconds();
                costs.push_back(static_cast<double>(t1 - t0));
            }
            // The rest of the frame, shortened: the renderer keeps running meanwhile.
            const std::int64_t until = nowNanoseconds() + 1000000;
            while (nowNanoseconds() < until) {
            }
        }
    }
    std::remove(path.c_str());
    std::sort(costs.begin(), costs.end());
    const auto at = [&](double q) {
        return costs[std::min(costs.size() - 1, static_cast<std::size_t>(q * costs.size()))];
    };
    state.counters["p50_ns"] = at(0.5);
    state.counters["p99_ns"] = at(0.99);
    state.counters["p999_ns"] = at(0.999);
    state.counters["max_ns"] = costs.back();
    state.counters["writes"] = static_cast<double>(costs.size());
}
BENCHMARK(BM_CardWritePath)->Iterations(3000)->Unit(benchmark::kMicrosecond);
}  // namespace

}  // namespace vrc7opl
