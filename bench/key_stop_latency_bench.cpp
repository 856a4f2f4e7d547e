// Key-stop latency on the audio output, in its two legs:
// - key to stop sweep: the built player, a key press on its piped stdin; the sweep comes
//   before the exit, so the time to the exit (with no card to close) bounds it from above;
// - stamp to speaker: the card with SDL's disk driver for a device, as its pulls measure it.
// (The disk driver's file cannot time the second leg from outside: stdio holds its writes.)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hardware/opl_port.h"
#include "outputs/card_bus.h"
#include "platform/clock.h"
#include "player/playback.h"
#include "support/dump_builder.h"
#include "translate/register_routing.h"

namespace vrc7opl {

namespace {
namespace fs = std::filesystem;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

fs::path playerPath() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "vrc7opl";
}

// One sustained sine note, then 30 s of frames.
std::string sustainedNoteDump() {
    DumpBuilder dump;
    const int patch[8] = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x0F, 0x0F};
    for (int i = 0; i < 8; ++i) dump.write(i, patch[i]);
    dump.write(0x30, 0x00).write(0x10, 0x20).write(0x20, 0x19).frames(1800);
    return dump.text();
}

struct Trial {
    double latency = -1;
};

Trial runOnce(const fs::path& dir, double keyDelay) {
    const fs::path dump = dir / "note.txt";
    std::ofstream(dump) << sustainedNoteDump();

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VRC7OPL_OUTPUT=", 15)) env.emplace_back(*e);
    env.push_back("VRC7OPL_OUTPUT=none");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string player = playerPath().string();
    std::string name = dump.string();
    char* argv[] = {player.data(), name.data(), nullptr};

    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        for (int fd = 3; fd < 256; ++fd) close(fd);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    std::string text;
    const double deadline = now() + 30;
    while (text.find("Press a key to stop") == std::string::npos && now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buffer[512];
            const ssize_t got = read(out[0], buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    // Press the key and wait for the player to go.
    const double keyAt = now() + keyDelay;
    bool pressed = false;
    int status = 0;
    double exited = -1;
    while (now() < deadline) {
        if (!pressed && now() >= keyAt) pressed = write(in[1], "k", 1) == 1;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = now();
            break;
        }
        usleep(100);
    }
    close(in[1]);
    close(out[0]);
    if (!pressed) exited = -1;
    if (exited < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return {};
    }
    return {exited - keyAt};
}

void BM_KeyToExit(benchmark::State& state) {
    if (!fs::exists(playerPath())) {
        state.SkipWithError("the player is not built");
        return;
    }
    char pattern[] = "/tmp/vrc7opl-latency-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    double worst = 0;
    double sum = 0;
    int n = 0;
    for (auto _ : state) {
        // Presses at different phases of the frame.
        const Trial t = runOnce(dir, 0.8 + 0.0037 * n);
        if (t.latency < 0) {
            state.SkipWithError("the player did not stop");
            break;
        }
        state.SetIterationTime(t.latency);
        if (std::getenv("VRC7OPL_LATENCY_TRIALS"))
            std::fprintf(stderr, "trial %d: %.1f ms\n", n, 1000 * t.latency);
        worst = std::max(worst, t.latency);
        sum += t.latency;
        ++n;
    }
    fs::remove_all(dir);
    if (n) {
        state.counters["mean_ms"] = 1000 * sum / n;
        state.counters["max_ms"] = 1000 * worst;
    }
}
// The card on SDL's disk driver (or the driver SDL_AUDIODRIVER names: pulseaudio, pipewire,
// alsa) for 3 s of notes (VRC7OPL_LATENCY_SECONDS for longer); the pulls measure the latency.
void BM_StampToSpeaker(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "disk", 0);
    const std::string raw = "/tmp/vrc7opl-latency-" + std::to_string(getpid()) + ".raw";
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    for (auto _ : state) {
        const double origin = secondsSinceStart();
        auto device = AudioDevice::open();
        if (!std::holds_alternative<std::unique_ptr<AudioDevice>>(device)) {
            state.SkipWithError("no audio device");
            break;
        }
        CardBus bus(makeEmulatedCard(),
                    CardOutputs{std::move(std::get<std::unique_ptr<AudioDevice>>(device)), nullptr},
                    secondsSinceStart, origin);
        OplPort port(bus);
        TranslationState translation;
        startUpMixer(port);
        startUpChip(port, translation);
        const std::uint8_t patch[8] = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x0F, 0x0F};
        for (std::uint8_t i = 0; i < 8; ++i) routeRegisterWrite(translation, port, i, patch[i]);
        double latestSum = 0;
        int samples = 0;
        // VRC7OPL_LATENCY_SECONDS sets a longer run, such as 600 for the underrun check.
        const char* seconds = std::getenv("VRC7OPL_LATENCY_SECONDS");
        const int frames = seconds ? std::max(60, std::atoi(seconds) * 60) : 180;
        for (int frame = 0; frame < frames; ++frame) {
            if (frame % 10 == 0) {
                routeRegisterWrite(translation, port, 0x30, 0);
                routeRegisterWrite(translation, port, 0x10,
                                   static_cast<std::uint8_t>(0x20 + frame));
                routeRegisterWrite(translation, port, 0x20, frame % 20 ? 0x09 : 0x19);
            }
            const double until = secondsSinceStart() + 1.0 / 60;
            while (secondsSinceStart() < until) {
            }
            if (frame > 30) {
                latestSum += bus.measuredLatency().latest;
                ++samples;
            }
        }
        const auto m = bus.measuredLatency();
        state.SetIterationTime(m.latest);
        state.counters["mean_ms"] = 1000 * latestSum / samples;
        state.counters["lowest_ms"] = 1000 * m.lowest;
        state.counters["highest_ms"] = 1000 * m.highest;
        state.counters["nominal_ms"] = 1000 * bus.latencySeconds();
        state.counters["dropped_frames"] = static_cast<double>(bus.deviceStats().framesDropped);
        state.counters["underruns"] = static_cast<double>(bus.deviceStats().underruns);
        state.counters["played_frames"] = static_cast<double>(bus.deviceStats().framesPlayed);
        state.counters["padded_frames"] = static_cast<double>(bus.deviceStats().framesPadded);
    }
    std::remove(raw.c_str());
}
BENCHMARK(BM_StampToSpeaker)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_KeyToExit)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace

}  // namespace vrc7opl
