// The cost of one register write (index and data) and of a 256-pair sweep on each real chip's
// backend. "Minimum": on the fake clock, the waits alone, which is what a write costs at the
// least on real hardware. "ThisMachine": the real clock and busy wait with the port calls
// made to do nothing, so the waits as this machine keeps them. Serial: through a
// pseudo-terminal, whose line has no speed; the board's line adds 10 bits a byte at 115,200
// baud (the "line_us" counter), so a frame holds 1/60 s / 173.6 us = 96 pairs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "hardware/opl_port.h"
#include "outputs/io_port_bus.h"
#include "outputs/lpt_bus.h"
#include "outputs/serial_bus.h"

namespace vrc7opl {

namespace {
constexpr double lineSecondsPerByte = 10.0 / 115200;

// A clock that only the busy wait moves; the I/O calls take `callSeconds` each.
struct FakeTime {
    double now = 0;
    double callSeconds = 0;
    SpinClock clock() {
        return {[this] { return now; },
                [this](double deadline) {
                    if (deadline > now) now = deadline;
                }};
    }
};

PortIoCalls idlePorts(FakeTime* time) {
    return {[](unsigned long, unsigned long, bool) { return 0; },
            [time](std::uint16_t) {
                if (time) time->now += time->callSeconds;
                return std::uint8_t{0};
            },
            [time](std::uint16_t, std::uint8_t) {
                if (time) time->now += time->callSeconds;
            }};
}

ParportCalls idleParport() {
    return {[](const char*) { return 3; },
            [](int) { return 0; },
            [](int) { return 0; },
            [](int, std::uint8_t) { return 0; },
            [](int, std::uint8_t) { return 0; },
            [](int) { return 0; }};
}

void writeRun(OplPort& port, bool sweep) {
    if (sweep)
        port.silenceChip();
    else
        port.writeRegister(0x43, 0x3F);
}

// range(0): 1 for a sweep. range(1), port only: one ISA read's nanoseconds on the fake clock.
void PortMinimum(benchmark::State& state) {
    FakeTime time;
    time.callSeconds = static_cast<double>(state.range(1)) * 1e-9;
    auto bus = std::move(std::get<0>(IoPortBus::open(idlePorts(&time), time.clock())));
    OplPort port(*bus);
    for (auto _ : state) {
        const double before = time.now;
        writeRun(port, state.range(0) == 1);
        state.SetIterationTime(time.now - before);
    }
}
BENCHMARK(PortMinimum)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1000})
    ->Args({1, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void PortThisMachine(benchmark::State& state) {
    auto bus = std::move(std::get<0>(IoPortBus::open(idlePorts(nullptr), systemSpinClock())));
    OplPort port(*bus);
    for (auto _ : state) writeRun(port, state.range(0) == 1);
}
BENCHMARK(PortThisMachine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void LptMinimum(benchmark::State& state) {
    FakeTime time;
    auto bus = std::move(std::get<0>(LptBus::open("lpt", idleParport(), time.clock())));
    OplPort port(*bus);
    for (auto _ : state) {
        const double before = time.now;
        writeRun(port, state.range(0) == 1);
        state.SetIterationTime(time.now - before);
    }
}
BENCHMARK(LptMinimum)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void LptThisMachine(benchmark::State& state) {
    auto bus = std::move(std::get<0>(LptBus::open("lpt", idleParport(), systemSpinClock())));
    OplPort port(*bus);
    for (auto _ : state) writeRun(port, state.range(0) == 1);
}
BENCHMARK(LptThisMachine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The board's end of a pseudo-terminal, read as fast as it comes.
struct PtyBoard {
    int master = -1, slave = -1;
    std::string name;
    std::atomic<bool> stop{false};
    std::thread reader;
    PtyBoard() {
        char path[256];
        ::openpty(&master, &slave, path, nullptr, nullptr);
        name = path;
        reader = std::thread([this] {
            char buffer[4096];
            while (!stop) {
                pollfd entry{master, POLLIN, 0};
                if (::poll(&entry, 1, 10) > 0) (void)!::read(master, buffer, sizeof buffer);
            }
        });
    }
    ~PtyBoard() {
        stop = true;
        reader.join();
        ::close(master);
        ::close(slave);
    }
};

// range(0): 0 one write, 1 a sweep, N > 1: a frame of N writes and its frameEnd.
void SerialPty(benchmark::State& state) {
    PtyBoard board;
    auto bus =
        std::move(std::get<0>(SerialBus::open(board.name, systemSerialCalls(), systemSpinClock())));
    OplPort port(*bus);
    const auto pairs = state.range(0);
    for (auto _ : state) {
        if (pairs <= 1) {
            writeRun(port, pairs == 1);
        } else {
            for (long i = 0; i < pairs; ++i) port.writeRegister(0xA0, static_cast<std::uint8_t>(i));
            bus->frameEnd();
        }
    }
    const double written = pairs == 0 ? 1 : pairs == 1 ? 256 : static_cast<double>(pairs);
    state.counters["line_us"] = written * 2 * lineSecondsPerByte * 1e6;
}
BENCHMARK(SerialPty)->Arg(0)->Arg(1)->Arg(95)->Arg(500)->Unit(benchmark::kMicrosecond);
}  // namespace

}  // namespace vrc7opl
