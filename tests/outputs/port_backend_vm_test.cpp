// The `port` backend end to end on an emulated PC (QEMU with an AdLib card): a note written
// through ioperm and outb at 0x388/0x389 comes out of the card's WAV recording at its pitch
// and length, and the stop sweep leaves the card silent. Never skipped: without QEMU, the
// kernel or busybox it fails and says what is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "formats/dump_text.h"
#include "support/card_test_support.h"
#include "support/player_process_runner.h"

namespace vrc7opl {

namespace {
using namespace card_test;

constexpr int noteFrames = 60;
constexpr unsigned fnum = 0x120;
constexpr unsigned block = 4;
// The VRC7's pitch of that F-number and block at multiplier 1.
const double noteHz = fnum * 49716.0 * (1 << block) / (1 << 19);

// A plain sine keyed on, held for a second; the dump ends with it sounding, so that only the
// stop sweep ends it.
std::string toneDump() {
    std::string dump;
    const auto write = [&](int reg, int value) {
        appendDumpWrite(dump, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value));
    };
    const auto patch = sinePatch(1);
    for (int i = 0; i < 8; ++i) write(i, patch[static_cast<std::size_t>(i)]);
    write(0x30, 0x00);
    write(0x10, fnum & 0xFF);
    write(0x20, 0x10 | block << 1 | fnum >> 8);
    for (int frame = 0; frame < noteFrames; ++frame) appendDumpFrame(dump);
    return dump;
}

struct LoggedWrite {
    double seconds;
    std::string write;  // "388 B0"
};

struct VmRun {
    int exitStatus = -1;
    std::string stderrText;
    std::vector<LoggedWrite> log;
};

VmRun parseConsole(const std::string& console) {
    VmRun run;
    std::istringstream lines(console);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The firmware's terminal controls may stand before the first line.
        if (const std::size_t at = line.find("vm-"); at != std::string::npos) line.erase(0, at);
        if (line.rfind("vm-exit-status: ", 0) == 0) run.exitStatus = std::atoi(line.c_str() + 16);
        if (line.rfind("vm-stderr: ", 0) == 0) run.stderrText += line.substr(11) + "\n";
        if (line.rfind("vm-log: ", 0) == 0) {
            std::istringstream fields(line.substr(8));
            LoggedWrite entry;
            std::string port, value;
            fields >> entry.seconds >> port >> value;
            entry.write = port + " " + value;
            run.log.push_back(entry);
        }
    }
    return run;
}

TEST(PortBackendVm, ANoteThroughTheIoPortsOfAnEmulatedPcSoundsAndTheStopSweepSilencesIt) {
    e2e::TempDir dir;
    e2e::writeFile(dir / "tone.txt", toneDump());
    const std::string command = std::string("bash ") + VRC7OPL_SOURCE_DIR +
                                "/tests/outputs/port_backend_vm.sh " + e2e::playerPath() + " " +
                                dir.path.string() + " >" + (dir / "script.txt").string() + " 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_EQ(status, 0) << e2e::readFile(dir / "script.txt");

    const VmRun run = parseConsole(e2e::readFile(dir / "console.txt"));
    EXPECT_EQ(run.exitStatus, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText, "");
    // Mixer, start-up sweep, 0xBD, the note's writes, stop sweep: all of them reached the
    // ports inside the emulated PC.
    ASSERT_GT(run.log.size(), 2u + 512 + 2 + 512);
    EXPECT_EQ(run.log[0].write, "224 26");
    EXPECT_EQ(run.log[2].write, "388 00");
    EXPECT_EQ(run.log[514].write, "388 BD");
    EXPECT_EQ(run.log[run.log.size() - 2].write, "388 FF");

    const WavContents wav = readWav((dir / "card.wav").string());
    ASSERT_TRUE(wav.opened);
    const Samples& s = wav.left;
    ASSERT_GT(s.size(), static_cast<std::size_t>(wav.rate));
    // The note: from the first sample that moves to the last.
    std::size_t first = 0;
    while (first + 1 < s.size() && s[first + 1] == s[first]) ++first;
    std::size_t last = s.size() - 1;
    while (last > first && s[last - 1] == s[last]) --last;
    const double start = static_cast<double>(first) / wav.rate;
    const double end = static_cast<double>(last) / wav.rate;
    const double frame = 1.0 / 60;
    EXPECT_NEAR(end - start, noteFrames * frame, 2 * frame);
    EXPECT_NEAR(frequency(slice(s, start + 0.1, end - 0.1, wav.rate), wav.rate), noteHz,
                noteHz * 0.005);
    // After the sweep nothing moves: at most a level the sweep froze, which is no sound.
    const double after = static_cast<double>(s.size() - last) / wav.rate;
    EXPECT_GT(after, 0.3) << "too little of the recording after the stop sweep to judge";
    EXPECT_GT(peak(slice(s, start + 0.1, end - 0.1, wav.rate)), 1000);

    // What it cost, for the record: the log's stamps are taken as each write is handed on.
    const double startSweep = run.log[2 + 512].seconds - run.log[2].seconds;
    const std::size_t stopFirst = run.log.size() - 512;
    const double stopSweep =
        (run.log.back().seconds - run.log[stopFirst].seconds) * 512 / 511;  // 511 gaps
    std::printf(
        "port backend in the emulated PC: start-up sweep %.2f ms, stop sweep %.2f ms, "
        "%.1f us a register write (index and data)\n%s",
        startSweep * 1e3, stopSweep * 1e3, startSweep / 256 * 1e6,
        e2e::readFile(dir / "figures.txt").c_str());
}
}  // namespace

}  // namespace vrc7opl
