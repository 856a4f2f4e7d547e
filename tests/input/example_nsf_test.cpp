// examples/vrc7-tune.nsf, the NSF of our own: it is what its source assembles to, and it plays
// through openInput at 60.0988 Hz with the writes its score makes, round and round.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "formats/nsf.h"
#include "input/open_input.h"
#include "support/assemble_6502.h"

namespace vrc7opl {

namespace {
const std::string examples = std::string(VRC7OPL_SOURCE_DIR) + "/examples/";
const std::string tune = examples + "vrc7-tune.nsf";

// Steps of 12 frames, 64 steps a pass.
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

// Reads `seconds` of the example's music. A wait that ends at a play tick is one no write
// follows: the reader waits up to the tick, then up to the PLAY's first write.
Music readTune(double seconds) {
    auto opened = openInput(tune);
    if (auto* failure = std::get_if<Failure>(&opened)) {
        ADD_FAILURE() << failure->message;
        return {};
    }
    Input& input = *std::get<std::unique_ptr<Input>>(opened);
    EXPECT_EQ(input.description().format, "nsf");
    Music music;
    Ticks now = 0;
    bool waitEnded = false;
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
            if (waitEnded) {
                music.ticks.push_back(now);
                music.played.emplace_back();
            }
            now += event.length;
            waitEnded = true;
            continue;
        }
        EXPECT_EQ(event.kind, InputEventKind::Write);
        waitEnded = false;
        music.writeTimes.push_back(now);
        (music.played.empty() ? music.init : music.played.back())
            .push_back({event.registerNumber, event.value});
    }
    return music;
}
}  // namespace

TEST(ExampleNsf, TheSourceAssemblesToTheCommittedFile) {
    if (!test::haveCc65()) GTEST_SKIP() << "ca65 and ld65 are not installed";
    std::string log;
    const auto built =
        test::assembleFile(examples + "vrc7-tune.s", examples + "vrc7-tune.cfg", &log);
    ASSERT_TRUE(built) << log;
    EXPECT_EQ(*built, fileBytes(tune)) << "examples/vrc7-tune.nsf is not what vrc7-tune.s makes";
}

TEST(ExampleNsf, TellsItsTitleAndChip) {
    const std::vector<std::uint8_t> bytes = fileBytes(tune);
    ASSERT_GT(bytes.size(), nsf::headerSize);
    auto parsed = parseNsf(bytes, true);
    ASSERT_TRUE(std::holds_alternative<NsfImage>(parsed)) << std::get<Failure>(parsed).message;
    const NsfImage& image = std::get<NsfImage>(parsed);
    EXPECT_EQ(image.version, 1);
    EXPECT_EQ(image.songs, 1);
    EXPECT_EQ(image.startSong, 1);
    EXPECT_EQ(image.loadAddress, 0x8000);
    EXPECT_EQ(image.title, "vrc7opl example");
    EXPECT_EQ(image.artist, "vrc7opl developers");
    EXPECT_EQ(image.copyright, "2026 vrc7opl developers, MIT");
    EXPECT_EQ(image.ntscPeriodMicroseconds, 16639);
    EXPECT_EQ(image.region, NsfRegion::Ntsc);
    EXPECT_EQ(image.chips, nsf::vrc7Chip);
    EXPECT_FALSE(image.banked);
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

}  // namespace vrc7opl
