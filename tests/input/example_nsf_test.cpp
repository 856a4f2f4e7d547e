// examples/*.nsf, the NSFs of our own: each is what its source assembles to and says what it is;
// vrc7-tune.nsf plays through openInput at 60.0988 Hz with the writes its score makes, round
// and round; the two with the 2A03 play its drums from whole samples where they lie, at the
// steps their scores give, every note at its equal-tempered period.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "formats/nsf.h"
#include "input/cpu6502.h"
#include "input/open_input.h"
#include "support/assemble_6502.h"

namespace vrc7opl {

namespace {
const std::string examples = std::string(VRC7OPL_SOURCE_DIR) + "/examples/";
const std::string tune = examples + "vrc7-tune.nsf";

struct Example {
    const char* name;  // examples/NAME.s makes examples/NAME.nsf
    const char* config;
    const char* title;
    std::uint16_t loadAddress;
    std::uint8_t chips;
};

const Example allExamples[] = {
    {"vrc7-tune", "vrc7-tune.cfg", "vrc7opl example", 0x8000, nsf::vrc7Chip},
    {"vrc7-apu-tune", "dpcm-tune.cfg", "vrc7opl example: VRC7 and 2A03", 0xC000, nsf::vrc7Chip},
    {"apu-tune", "dpcm-tune.cfg", "vrc7opl example: 2A03", 0xC000, 0},
};

// vrc7-tune: steps of 12 frames, 64 steps a pass.
constexpr std::size_t framesPerPass = 64 * 12;

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Write {
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
    bool operator==(const Write&) const = default;
};

// The music as the reader hands it out: INIT's writes, then each PLAY's writes by its tick.
struct Music {
    std::vector<Write> init;
    std::vector<Ticks> ticks;                // the music time of each play tick, from the first
    std::vector<std::vector<Write>> played;  // the writes after each tick, before the next
    std::vector<Ticks> writeTimes;           // of every write, INIT's first
};

// Reads `seconds` of the example's VRC7 music, split at its play ticks.
Music readTune(double seconds, const std::string& path = tune) {
    auto opened = openInput(path);
    if (auto* failure = std::get_if<Failure>(&opened)) {
        ADD_FAILURE() << failure->message;
        return {};
    }
    Input& input = *std::get<std::unique_ptr<Input>>(opened);
    EXPECT_EQ(input.description().format, "nsf");
    Music music;
    Ticks now = 0;
    while (now < static_cast<Ticks>(seconds * ticksPerSecond)) {
        const NextEventResult result = input.nextEvent();
        if (const auto* failure = std::get_if<Failure>(&result)) {
            ADD_FAILURE() << failure->message;
            break;
        }
        const InputEvent event = std::get<InputEvent>(result);
        if (event.kind == InputEventKind::End) {
            ADD_FAILURE() << "the tune ended at " << secondsAt(now) << " s";
            break;
        }
        if (event.kind == InputEventKind::Wait) {
            now += event.length;
            if (event.playTick) {
                music.ticks.push_back(now);
                music.played.emplace_back();
            }
            continue;
        }
        EXPECT_EQ(event.kind, InputEventKind::Write);
        // The 2A03's part is the console's tests' (see TheNesTunesPlayTheirDrumsAndNotes).
        if (event.chip != SoundChip::Vrc7) continue;
        music.writeTimes.push_back(now);
        (music.played.empty() ? music.init : music.played.back())
            .push_back({event.registerNumber, event.value});
    }
    return music;
}
}  // namespace

TEST(ExampleNsf, TheSourcesAssembleToTheCommittedFiles) {
    if (!test::haveCc65()) GTEST_SKIP() << "ca65 and ld65 are not installed";
    for (const Example& example : allExamples) {
        SCOPED_TRACE(example.name);
        std::string log;
        const auto built =
            test::assembleFile(examples + example.name + ".s", examples + example.config, &log);
        ASSERT_TRUE(built) << log;
        EXPECT_EQ(*built, fileBytes(examples + example.name + ".nsf"))
            << "examples/" << example.name << ".nsf is not what " << example.name << ".s makes";
    }
}

TEST(ExampleNsf, TellTheirTitlesAndChips) {
    for (const Example& example : allExamples) {
        SCOPED_TRACE(example.name);
        const std::vector<std::uint8_t> bytes = fileBytes(examples + example.name + ".nsf");
        ASSERT_GT(bytes.size(), nsf::headerSize);
        auto parsed = parseNsf(bytes, true);
        ASSERT_TRUE(std::holds_alternative<NsfImage>(parsed)) << std::get<Failure>(parsed).message;
        const NsfImage& image = std::get<NsfImage>(parsed);
        EXPECT_EQ(image.version, 1);
        EXPECT_EQ(image.songs, 1);
        EXPECT_EQ(image.startSong, 1);
        EXPECT_EQ(image.loadAddress, example.loadAddress);
        EXPECT_EQ(image.title, example.title);
        EXPECT_EQ(image.artist, "vrc7opl developers");
        EXPECT_EQ(image.copyright, "2026 vrc7opl developers, MIT");
        EXPECT_EQ(image.ntscPeriodMicroseconds, 16639);
        EXPECT_EQ(image.region, NsfRegion::Ntsc);
        EXPECT_EQ(image.chips, example.chips);
        EXPECT_FALSE(image.banked);
    }
}

TEST(ExampleNsf, PlaysItsFirstStepsAt60HzThroughOpenInput) {
    const Music music = readTune(10.1);
    ASSERT_GT(music.ticks.size(), 600u);
    // INIT: the custom instrument, every channel keyed off, the three voices.
    EXPECT_EQ(music.init, (std::vector<Write>{
                              {0x00, 0x21},
                              {0x01, 0x21},
                              {0x02, 0x1A},
                              {0x03, 0x05},
                              {0x04, 0xD2},
                              {0x05, 0xF4},
                              {0x06, 0x24},
                              {0x07, 0x27},
                              {0x20, 0x00},
                              {0x30, 0x01},
                              {0x21, 0x00},
                              {0x31, 0xD2},
                              {0x22, 0x00},
                              {0x32, 0xB5},
                              {0x23, 0x00},
                              {0x24, 0x00},
                              {0x25, 0x00},
                          }));
    // The first PLAY starts step 1: E5, A1 and A3, each keyed off, set and keyed on.
    EXPECT_EQ(music.played[0], (std::vector<Write>{
                                   {0x20, 0x00},
                                   {0x10, 0xD9},
                                   {0x20, 0x1A},  // E5: 217, block 5
                                   {0x21, 0x00},
                                   {0x11, 0x22},
                                   {0x21, 0x13},  // A1: 290, block 1
                                   {0x22, 0x00},
                                   {0x12, 0x22},
                                   {0x22, 0x17},  // A3: 290, block 3
                               }));
    // The second holds them, as do the next ten; the 25th starts step 3: the melody holds, the
    // bass goes up an octave to A2 and the arpeggio to C4.
    for (std::size_t play = 1; play < 24; ++play)
        EXPECT_TRUE(music.played[play].empty()) << "PLAY " << play + 1;
    EXPECT_EQ(music.played[24], (std::vector<Write>{
                                    {0x21, 0x03},
                                    {0x11, 0x22},
                                    {0x21, 0x15},  // A2: block 2
                                    {0x22, 0x07},
                                    {0x12, 0xAC},
                                    {0x22, 0x18},  // C4: 172, block 4
                                }));
    // Each write lies at its cycle in its PLAY, under 1 ms after the tick.
    EXPECT_LT(music.writeTimes[music.init.size()] - music.ticks[0], ticksPerSecond / 1000);

    // 600 ticks of 16,639 us, each at the CPU cycle it falls on (16,639 * 315 / 176 cycles a
    // tick, a cycle 1232 / 5 music ticks): 11 ticks under 600 whole periods, less than a cycle.
    constexpr Ticks period = 16639 * ticksPerMicrosecond;
    const Ticks sixHundred = music.ticks[600] - music.ticks[0];
    EXPECT_EQ(sixHundred, 4'402'679'389u);
    EXPECT_LT(600 * period - sixHundred, 1232u / 5);
    for (std::size_t i = 1; i <= 600; ++i) {
        const Ticks apart = music.ticks[i] - music.ticks[i - 1];
        ASSERT_LE(apart > period ? apart - period : period - apart, 1232u / 5 + 1) << "tick " << i;
    }
}

TEST(ExampleNsf, GoesRoundItsEightBarsAgain) {
    const Music music = readTune(2 * 12.8 + 0.1);
    ASSERT_GT(music.played.size(), 2 * framesPerPass);
    // The key-offs at the turn keep the blocks of the pass's last notes: D5's, D2's, B3's.
    EXPECT_EQ(music.played[framesPerPass], (std::vector<Write>{
                                               {0x20, 0x0A},
                                               {0x10, 0xD9},
                                               {0x20, 0x1A},
                                               {0x21, 0x04},
                                               {0x11, 0x22},
                                               {0x21, 0x13},
                                               {0x22, 0x07},
                                               {0x12, 0x22},
                                               {0x22, 0x17},
                                           }));
    std::size_t writes = 0;
    for (std::size_t frame = 1; frame < framesPerPass; ++frame) {
        ASSERT_EQ(music.played[frame + framesPerPass], music.played[frame]) << "frame " << frame;
        writes += music.played[frame].size();
    }
    EXPECT_GT(writes, 100u);
}

namespace {
// The tunes with the 2A03: the frame counter's mode INIT sets, the frames of a step, and the
// DMC's hits in a bar, a character a step (K the kick, S the snare, . none): the first seven
// bars alike, then the last.
struct ApuExample {
    const char* name;
    std::uint8_t frameCounter;  // INIT's $4017
    std::size_t framesPerStep;
    const char* dmcBar;
    const char* dmcLastBar;
};

const ApuExample apuExamples[] = {
    {"vrc7-apu-tune", 0x40, 8, "K...S.K...K.S...", "K...S.K...K.SSSS"},
    {"apu-tune", 0xC0, 6, "K...S.K.K...S...", "K...S.K.K.SSSSS."},
};

constexpr std::size_t stepsPerPass = 8 * 16;
constexpr std::size_t initWrite = SIZE_MAX;
constexpr double cpuHz = 1789773.0;
constexpr std::uint64_t cyclesPerPlay = 29780;  // 16,639 us, less a fraction
constexpr std::uint64_t dmcCyclesPerByte = 8 * 54;

struct ApuWrite {
    std::size_t play;  // the PLAY that makes it, 0 the first; initWrite for INIT
    std::uint16_t address;
    std::uint8_t value;
    std::uint64_t cycle = 0;
};

// A tune's program on a bare console: 2 KB of RAM, the program, and the 2A03's registers, whose
// writes it keeps. The VRC7's writes fall on the program and are dropped.
struct BareConsole {
    std::array<std::uint8_t, 0x800> ram{};
    std::vector<std::uint8_t> program = std::vector<std::uint8_t>(0x8000, 0);
    std::vector<ApuWrite> writes;
    std::size_t play = initWrite;

    std::uint8_t read(std::uint16_t address) const {
        if (address < 0x2000) return ram[address & 0x7FF];
        return address >= 0x8000 ? program[address - 0x8000u] : 0;
    }
};

CpuBus bareBus(BareConsole& console) {
    return CpuBus{
        &console,
        [](void* context, std::uint16_t address) {
            return static_cast<const BareConsole*>(context)->read(address);
        },
        [](void* context, std::uint16_t address, std::uint8_t value, std::uint64_t cycle) {
            auto& console = *static_cast<BareConsole*>(context);
            if (address < 0x2000)
                console.ram[address & 0x7FF] = value;
            else if (address >= 0x4000 && address <= 0x4017)
                console.writes.push_back({console.play, address, value, cycle});
        }};
}

// INIT, then `plays` PLAYs, each run to its return, PLAY n from cycle n * cyclesPerPlay.
BareConsole runTune(const std::vector<std::uint8_t>& bytes, const NsfImage& image,
                    std::size_t plays) {
    BareConsole console;
    const std::size_t at = image.loadAddress - 0x8000u;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(image.programOffset),
                std::min(image.programLength, console.program.size() - at),
                console.program.begin() + static_cast<std::ptrdiff_t>(at));
    const CpuBus bus = bareBus(console);
    Cpu6502 cpu;
    constexpr std::uint16_t back = 0x4100;
    const auto call = [&](std::uint16_t routine) {
        cpu.s = 0xFF;
        callRoutine(cpu, bus, routine, back);
        return runCpu(cpu, bus, cpu.cycles + 100'000, back) == CpuRunEnd::AtStop;
    };
    EXPECT_TRUE(call(image.initAddress)) << "INIT has not returned";
    for (console.play = 0; console.play < plays; ++console.play) {
        cpu.cycles = std::max<std::uint64_t>(cpu.cycles, console.play * cyclesPerPlay);
        if (!call(image.playAddress)) {
            ADD_FAILURE() << "PLAY " << console.play << " has not returned";
            break;
        }
    }
    return console;
}

// The period a pulse (or, an octave down, the triangle) plays the equal-tempered note nearest
// to its `period` at.
unsigned nearestNotePeriod(unsigned period, bool triangle) {
    const double steps = triangle ? 32 : 16;
    const double hertz = cpuHz / (steps * (period + 1));
    const double note = std::round(12 * std::log2(hertz / 440));
    return static_cast<unsigned>(std::lround(cpuHz / (steps * 440 * std::exp2(note / 12)))) - 1;
}
}  // namespace

TEST(ExampleNsf, TheNesTunesPlayTheirDrumsAndNotes) {
    const std::vector<std::uint8_t> kick = fileBytes(examples + "kick.dmc");
    const std::vector<std::uint8_t> snare = fileBytes(examples + "snare.dmc");
    // Whole samples (16 L + 1 bytes), each with as many rises as falls: it leaves the DMC's
    // level where it found it.
    for (const auto* sample : {&kick, &snare}) {
        EXPECT_EQ(sample->size() % 16, 1u);
        std::size_t rises = 0;
        for (const std::uint8_t byte : *sample)
            rises += static_cast<std::size_t>(std::popcount(byte));
        EXPECT_EQ(2 * rises, 8 * sample->size());
    }

    for (const ApuExample& example : apuExamples) {
        SCOPED_TRACE(example.name);
        const std::vector<std::uint8_t> bytes = fileBytes(examples + example.name + ".nsf");
        auto parsed = parseNsf(bytes, true);
        ASSERT_TRUE(std::holds_alternative<NsfImage>(parsed)) << std::get<Failure>(parsed).message;
        const std::size_t playsPerPass = stepsPerPass * example.framesPerStep;
        const BareConsole console = runTune(bytes, std::get<NsfImage>(parsed), 2 * playsPerPass);

        std::string expectedHits;
        for (int pass = 0; pass < 2; ++pass) {
            for (int bar = 0; bar < 7; ++bar) expectedHits += example.dmcBar;
            expectedHits += example.dmcLastBar;
        }
        std::string hits(2 * stepsPerPass, '.');
        std::array<std::uint8_t, 0x18> last{};
        bool frameCounterSet = false;
        bool levelAtRest = false;
        std::size_t notes = 0;
        std::uint64_t sampleEnd = 0;
        std::vector<ApuWrite> passes[2];
        for (const ApuWrite& write : console.writes) {
            const std::size_t reg = write.address - 0x4000u;
            if (write.play == initWrite) {
                frameCounterSet |= reg == 0x17 && write.value == example.frameCounter;
                levelAtRest |= reg == 0x11 && write.value == 64;
            } else {
                passes[write.play / playsPerPass].push_back(
                    {write.play % playsPerPass, write.address, write.value});
            }
            // A write to $4015 with the DMC's bit starts the sample $4012 and $4013 name, once
            // the last has ended: one cut short would leave the level where it was cut.
            if (reg == 0x15 && (write.value & 0x10) && write.play != initWrite) {
                EXPECT_EQ(write.play % example.framesPerStep, 0u) << "PLAY " << write.play;
                EXPECT_GE(write.cycle, sampleEnd) << "PLAY " << write.play;
                const std::size_t address = 0xC000u + 64u * last[0x12];
                const std::size_t length = 16u * last[0x13] + 1;
                sampleEnd = write.cycle + length * dmcCyclesPerByte;
                std::vector<std::uint8_t> played;
                for (std::size_t i = 0; i < length; ++i)
                    played.push_back(console.read(static_cast<std::uint16_t>(address + i)));
                hits[write.play / example.framesPerStep] = played == kick    ? 'K'
                                                           : played == snare ? 'S'
                                                                             : '?';
            }
            // Every note's period is the equal-tempered note's: f = CPU / (16 (t + 1)), the
            // triangle's with 32.
            if (reg == 0x03 || reg == 0x07 || reg == 0x0B) {
                const unsigned period = ((write.value & 7u) << 8) | last[reg - 1];
                EXPECT_EQ(period, nearestNotePeriod(period, reg == 0x0B))
                    << "$" << std::hex << write.address << " in PLAY " << std::dec << write.play;
                ++notes;
            }
            last[reg] = write.value;
        }
        EXPECT_TRUE(frameCounterSet);
        EXPECT_TRUE(levelAtRest);
        EXPECT_EQ(hits, expectedHits);
        EXPECT_GT(notes, stepsPerPass);
        // Round again: the second pass writes what the first did, PLAY for PLAY.
        ASSERT_EQ(passes[0].size(), passes[1].size());
        for (std::size_t i = 0; i < passes[0].size(); ++i) {
            ASSERT_EQ(passes[0][i].play, passes[1][i].play) << "write " << i;
            ASSERT_EQ(passes[0][i].address, passes[1][i].address) << "write " << i;
            ASSERT_EQ(passes[0][i].value, passes[1][i].value) << "write " << i;
        }
    }
}

// The VRC7's part of the tune with both chips plays through the reader as the VRC7 tune does,
// round its 17 s twice: its first step is C5 over A3 and C4.
TEST(ExampleNsf, TheVrc7PartOfTheNesTunePlaysThroughOpenInput) {
    const Music music = readTune(2 * 17.04 + 0.1, examples + "vrc7-apu-tune.nsf");
    ASSERT_GT(music.played.size(), 2 * 1024u);
    EXPECT_EQ(music.played[0], (std::vector<Write>{
                                   {0x20, 0x00},
                                   {0x10, 0xAC},
                                   {0x20, 0x1A},  // C5: 172, block 5
                                   {0x21, 0x00},
                                   {0x11, 0x22},
                                   {0x21, 0x17},  // A3: 290, block 3
                                   {0x22, 0x00},
                                   {0x12, 0xAC},
                                   {0x22, 0x18},  // C4: 172, block 4
                               }));
    for (std::size_t frame = 1; frame < 1024; ++frame)
        ASSERT_EQ(music.played[frame + 1024], music.played[frame]) << "frame " << frame;
}

}  // namespace vrc7opl
