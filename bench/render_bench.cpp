// The renderer's speed against its raw OPL core on the same writes (examples/demo.txt), in
// times real time: the core alone, the renderer's path with the rate conversion and the file
// writing on a thread of their own (as vrc7opl-render runs), and the same path on one thread.
// The ratio renderer / core is the figure to read (CPU time; on a shared machine run
// `--benchmark_repetitions=9 --benchmark_enable_random_interleaving=true` and take the
// medians), for Nuked (the default core) and for MAME's,
// whose cheapness shows what the rest of the path costs; at the chip's own rate the file takes
// the core's samples with no rate conversion.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "card/background_sink.h"
#include "card/emulated_card.h"
#include "card/wav_writer.h"
#include "outputs/virtual_card_bus.h"
#include "player/playback.h"
#include "stream_bus.h"

namespace vrc7opl {

namespace {
const std::string demo = VRC7OPL_SOURCE_DIR "/examples/demo.txt";

std::int64_t framePosition(std::uint64_t frame) {
    return samplePosition(static_cast<double>(frame) / 60.0);
}

// The demo's port writes at their music positions, and its length in frames.
std::uint64_t captureDemo(std::vector<TimedWrite>& writes) {
    StreamBus bus;
    Playback playback(bus);
    if (playback.open(demo)) return 0;
    playback.startUpMixer();
    playback.startUpChip();
    std::uint64_t frames = 0;
    for (StepKind kind = StepKind::Wait; kind != StepKind::End;) {
        kind = playback.step().kind;
        if (kind == StepKind::Wait) bus.position = framePosition(++frames);
    }
    playback.finish();
    writes = std::move(bus.writes);
    return frames;
}

void BM_RawCore(benchmark::State& state) {
    const auto core = static_cast<OplCore>(state.range(0));
    std::vector<TimedWrite> writes;
    const std::uint64_t frames = captureDemo(writes);
    for (auto _ : state) {
        EmulatedCard card = makeEmulatedCard(core);
        std::int64_t checksum = 0;
        playInto(card, writes, 0, framePosition(frames) + samplePosition(stopDecaySeconds),
                 checksum);
        benchmark::DoNotOptimize(checksum);
    }
    state.SetLabel(oplCoreName(core));
    state.counters["music_s"] = static_cast<double>(frames) / 60;
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(frames) / 60 * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// The renderer's own path: the reader, the translation, the virtual card, the WAV file.
void BM_Renderer(benchmark::State& state) {
    const bool background = state.range(0) != 0;
    const auto core = static_cast<OplCore>(state.range(1));
    const auto rate = static_cast<int>(state.range(2));
    const std::string path = "/tmp/vrc7opl-render-bench-" + std::to_string(::getpid()) + ".wav";
    double seconds = 0;
    for (auto _ : state) {
        auto created = WavWriter::create(path, rate);
        auto& wav = std::get<std::unique_ptr<WavWriter>>(created);
        EmulatedCard card = makeEmulatedCard(core);
        VirtualCardBus bus(card);
        Playback playback(bus);
        if (playback.open(demo)) {
            state.SkipWithError("no examples/demo.txt");
            break;
        }
        std::unique_ptr<BackgroundSink> samples;
        if (background) samples = std::make_unique<BackgroundSink>(*wav);
        bus.connect(background ? static_cast<SampleSink&>(*samples) : *wav, nullptr);
        playback.startUpMixer();
        playback.startUpChip();
        std::uint64_t frames = 0;
        for (StepKind kind = StepKind::Wait; kind != StepKind::End;) {
            kind = playback.step().kind;
            if (kind == StepKind::Wait) bus.advanceTo(framePosition(++frames));
        }
        playback.finish();
        bus.advanceTo(framePosition(frames) + samplePosition(stopDecaySeconds));
        bus.renderToPosition();
        if (samples) samples->drain();
        wav->finish();
        seconds = static_cast<double>(frames) / 60;
    }
    std::remove(path.c_str());
    state.SetLabel(std::string(oplCoreName(core)) + ", " + std::to_string(rate) + " Hz" +
                   (background ? ", conversion and file on a second thread" : ", one thread"));
    state.counters["x_realtime"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

constexpr auto nuked = static_cast<std::int64_t>(OplCore::Nuked);
constexpr auto mame = static_cast<std::int64_t>(OplCore::Mame);
BENCHMARK(BM_RawCore)
    ->Arg(nuked)
    ->Arg(mame)
    ->Arg(static_cast<std::int64_t>(OplCore::Ken))
    ->Arg(static_cast<std::int64_t>(OplCore::Woody))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
// CPU time of the whole process, so that the second thread's share counts.
BENCHMARK(BM_Renderer)
    ->Args({1, nuked, WavWriter::defaultRate})
    ->Args({0, nuked, WavWriter::defaultRate})
    ->Args({1, mame, WavWriter::defaultRate})
    ->Args({0, mame, WavWriter::defaultRate})
    ->Args({0, mame, oplNativeRate})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2);
}  // namespace

}  // namespace vrc7opl
