// The NSF reader runs tiny programs on the 6502: each VRC7 and 2A03 write comes at its cycle and
// each play tick at its own, in exact ticks; the DMC's byte starts and its stalls of the CPU; a
// PLAY that runs over a tick, one that never returns, an INIT that plays on; the end by length or
// by 5 s in which no chip sounds; a bank past the data; a JAM.
#include "input/nsf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "input/open_input.h"
#include "support/assemble_6502.h"
#include "support/fake_file.h"
#include "support/nsf_builder.h"

namespace vrc7opl {

namespace {
using test::Bytes;
using test::NsfBuilder;
using test::vrc7Write;
using test::operator+;

constexpr std::uint8_t rts = 0x60;
constexpr std::uint8_t jam = 0x02;

// Music time at which each write came, and how the song ended.
struct TimedWrite {
    Ticks at = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
    bool operator==(const TimedWrite&) const = default;
};
struct Played {
    std::vector<InputEvent> all;
    std::vector<InputEvent> events;  // without the 2A03's writes
    std::vector<TimedWrite> writes;  // the VRC7's
    std::vector<TimedWrite> apuWrites;
    std::vector<Ticks> waitEnds;  // the time at the end of each wait
    Ticks total = 0;
    bool ended = false;
    std::optional<Failure> failure;
};

Played play(NsfReader& reader, std::size_t maxEvents = 1'000'000) {
    Played played;
    while (played.all.size() < maxEvents) {
        const NextEventResult result = reader.nextEvent();
        if (const auto* failure = std::get_if<Failure>(&result)) {
            played.failure = *failure;
            break;
        }
        const InputEvent event = std::get<InputEvent>(result);
        played.all.push_back(event);
        const bool apu = event.kind == InputEventKind::Write && event.chip == SoundChip::Apu2a03;
        if (apu) {
            played.apuWrites.push_back({played.total, event.registerNumber, event.value});
            continue;
        }
        played.events.push_back(event);
        if (event.kind == InputEventKind::End) {
            played.ended = true;
            break;
        }
        if (event.kind == InputEventKind::Wait) {
            EXPECT_GT(event.length, 0u);
            played.total += event.length;
            played.waitEnds.push_back(played.total);
        }
        if (event.kind == InputEventKind::Write)
            played.writes.push_back({played.total, event.registerNumber, event.value});
    }
    return played;
}

struct Song {
    std::unique_ptr<NsfReader> reader = std::make_unique<NsfReader>();
    std::optional<Failure> failure;
};

Song load(const NsfBuilder& nsf, NsfOptions options = {}) {
    Song song;
    song.reader->setOptions(std::move(options));
    song.failure = song.reader->load(nsf.bytes());
    return song;
}

// NTSC: a tick of 16,639 us is 16639 * 315 / 176 cycles, and a cycle 1232 / 5 music ticks.
Ticks ntscTicksAt(std::uint64_t cycle) { return (cycle * 1232 + 2) / 5; }
std::uint64_t ntscTickCycle(std::uint64_t tick) { return tick * 16639 * 315 / 176; }

// The cycle whose time is `at`: the first that rounds to it.
std::uint64_t ntscCycleAt(Ticks at) {
    std::uint64_t cycle = at * 5 / 1232;
    while (ntscTicksAt(cycle) < at) ++cycle;
    while (cycle > 0 && ntscTicksAt(cycle - 1) >= at) --cycle;
    return cycle;
}

// A program of ours in ca65 at $8000: INIT at $8000 and PLAY at $8003 (each a JMP to its label
// `init` and `play`), banked or not, for the chips given.
NsfBuilder assembled(const std::string& body, std::uint8_t chips) {
    std::string log;
    const auto bytes = test::assemble6502(".org $8000\n  jmp init\n  jmp play\n" + body, &log);
    NsfBuilder nsf;
    if (!bytes) {
        ADD_FAILURE() << log << body;
        return nsf;
    }
    nsf.set16(nsf::playField, 0x8003).set8(nsf::chipsField, chips).code(0x8000, *bytes);
    return nsf;
}

// INIT at $8000, PLAY at $8100.
NsfBuilder program(const Bytes& init, const Bytes& play) {
    NsfBuilder nsf;
    nsf.set8(nsf::chipsField, nsf::vrc7Chip).code(0x8000, init).code(0x8100, play);
    return nsf;
}
}  // namespace

TEST(NsfReader, WritesComeAtTheirCyclesAndWaitsEndAtEachPlayTick) {
    // INIT's JSR takes cycles 0-5; its data write is the 11th cycle after, 17.
    Song song =
        load(program(vrc7Write(0x10, 0x41) + Bytes{rts}, vrc7Write(0x30, 0x07) + Bytes{rts}));
    ASSERT_FALSE(song.failure) << song.failure->message;
    const Played played = play(*song.reader);
    ASSERT_GE(played.events.size(), 8u);
    const std::vector<InputEvent> first(played.events.begin(), played.events.begin() + 8);
    EXPECT_EQ(first, (std::vector<InputEvent>{
                         InputEvent::wait(4189),  // 17 cycles
                         InputEvent::write(0x10, 0x41),
                         InputEvent::tickWait(7337792 - 4189),  // tick 1: cycle 29,780
                         InputEvent::wait(7341981 - 7337792),
                         InputEvent::write(0x30, 0x07),
                         InputEvent::tickWait(14675584 - 7341981),  // tick 2: cycle 59,560
                         InputEvent::wait(14679773 - 14675584),
                         InputEvent::write(0x30, 0x07),
                     }));
    // Nothing keyed on: the song ends after 5 s, and every PLAY's write lies exactly where its
    // cycle falls, however far from the start.
    EXPECT_TRUE(played.ended);
    EXPECT_EQ(played.total, 5 * ticksPerSecond);
    ASSERT_EQ(played.writes.size(), 301u);
    for (std::uint64_t tick = 1; tick <= 300; ++tick)
        ASSERT_EQ(played.writes[tick].at, ntscTicksAt(ntscTickCycle(tick) + 17)) << tick;
    EXPECT_EQ(played.writes[299].at, 2194005968u);
}

TEST(NsfReader, DataWritesGoToTheLastSelectedRegister) {
    const Bytes init = Bytes{0xA9, 0x55, 0x8D, 0x30, 0x90} +  // data before any select: register 0
                       Bytes{0xA9, 0x10, 0x8D, 0x10, 0x90} +  // select 0x10, then 0x20
                       Bytes{0xA9, 0x20, 0x8D, 0x10, 0x90} +  //
                       Bytes{0xA9, 0x01, 0x8D, 0x30, 0x90} +  // 0x20 = 1
                       Bytes{0xA9, 0x02, 0x8D, 0x30, 0x90} +  // 0x20 = 2, the select kept
                       Bytes{0xAD, 0x10, 0x90, 0x8D, 0x30, 0x90} +  // reads of the ports: ROM
                       Bytes{rts};
    NsfBuilder nsf = program(init, {rts});
    nsf.code(0x9010, {0x77});
    Song song = load(nsf);
    ASSERT_FALSE(song.failure) << song.failure->message;
    const Played played = play(*song.reader);
    std::vector<std::pair<int, int>> writes;
    for (const TimedWrite& write : played.writes) writes.emplace_back(write.reg, write.value);
    EXPECT_EQ(writes, (std::vector<std::pair<int, int>>{
                          {0x00, 0x55}, {0x20, 0x01}, {0x20, 0x02}, {0x20, 0x77}}));
}

TEST(NsfReader, InitGetsTheSongTheRegionAndTheRegisters) {
    // INIT keeps A, X, Y, P (as PHP pushes it) and S, then writes them to 0x10-0x14.
    Bytes init = {0x85, 0x01, 0x86, 0x02, 0x84, 0x03, 0x08, 0x68, 0x85, 0x04, 0xBA, 0x86, 0x05};
    for (std::uint8_t i = 1; i <= 5; ++i)
        init =
            init +
            Bytes{0xA9, static_cast<std::uint8_t>(0x0F + i), 0x8D, 0x10, 0x90, 0xA5, i, 0x8D, 0x30,
                  0x90};
    init.push_back(rts);
    struct Case {
        std::uint8_t regionByte;
        std::optional<int> track;
        int song;
        std::uint8_t x;
        Ticks firstTick;
    };
    // PAL: 19,997 us is 33,247 cycles of 26.6017125 MHz / 16, 8,818,636 music ticks.
    for (const Case& c : {Case{0x00, std::nullopt, 2, 0, 7337792}, Case{0x01, 3, 3, 1, 8818636},
                          Case{0x02, 1, 1, 0, 7337792}}) {
        NsfBuilder nsf = program(init, {rts});
        nsf.set8(nsf::songsField, 3)
            .set8(nsf::startSongField, 2)
            .set8(nsf::regionField, c.regionByte);
        Song song = load(nsf, {c.track, 10.0});
        ASSERT_FALSE(song.failure) << song.failure->message;
        EXPECT_EQ(song.reader->song(), c.song);
        const Played played = play(*song.reader);
        std::vector<int> values;
        for (const TimedWrite& write : played.writes) values.push_back(write.value);
        EXPECT_EQ(values, (std::vector<int>{c.song - 1, c.x, 0, 0x34, 0xFD}))
            << "region " << int(c.regionByte);
        ASSERT_GE(played.waitEnds.size(), 7u);
        EXPECT_EQ(played.waitEnds[5], c.firstTick) << "region " << int(c.regionByte);
    }
}

TEST(NsfReader, RunsABankedProgramThroughItsBanks) {
    // The header maps bank 1 at $8000 and $9000; INIT there maps bank 0 at $9000 and jumps
    // into it. Without the switch the jump would run INIT again, for ever.
    const Bytes init =
        vrc7Write(0x10, 0xB1) + Bytes{0xA9, 0x00, 0x8D, 0xF9, 0x5F, 0x4C, 0x00, 0x90};
    const Bytes bank0 = vrc7Write(0x11, 0xB0) + Bytes{rts};
    NsfBuilder nsf;
    nsf.set16(nsf::playField, 0x8100).set8(nsf::banksField, 1).set8(nsf::banksField + 1, 1);
    nsf.set8(nsf::chipsField, nsf::vrc7Chip);
    nsf.program.assign(2 * nsf::bankSize, 0);
    std::copy(bank0.begin(), bank0.end(), nsf.program.begin());
    std::copy(init.begin(), init.end(), nsf.program.begin() + nsf::bankSize);
    nsf.program[nsf::bankSize + 0x100] = rts;
    Song song = load(nsf);
    ASSERT_FALSE(song.failure) << song.failure->message;
    const Played played = play(*song.reader);
    ASSERT_EQ(played.writes.size(), 2u);
    EXPECT_EQ(played.writes[0].value, 0xB1);
    EXPECT_EQ(played.writes[1].value, 0xB0);
}

TEST(NsfReader, APlayThatRunsOverATickIsEnteredAgainOnlyAfterItReturns) {
    // About 41,000 cycles of waiting: longer than a tick, shorter than two.
    const Bytes slow = vrc7Write(0x30, 0x07) +
                       Bytes{0xA2, 32, 0xA0, 0x00, 0x88, 0xD0, 0xFD, 0xCA, 0xD0, 0xF8, rts};
    Song song = load(program({rts}, slow), {std::nullopt, 1.0});
    const Played played = play(*song.reader);
    ASSERT_GE(played.writes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(played.writes[i].at, ntscTicksAt(ntscTickCycle(1 + 2 * i) + 17)) << i;

    // One that never returns runs on, and the ticks go on without it.
    const Bytes endless = vrc7Write(0x30, 0x07) + Bytes{0x4C, 0x0A, 0x81};
    Song stuck = load(program({rts}, endless));
    const Played stuckPlayed = play(*stuck.reader);
    EXPECT_EQ(stuckPlayed.writes,
              (std::vector<TimedWrite>{{ntscTicksAt(ntscTickCycle(1) + 17), 0x30, 0x07}}));
    EXPECT_TRUE(stuckPlayed.ended);
    EXPECT_EQ(stuckPlayed.total, 5 * ticksPerSecond);
    EXPECT_EQ(stuckPlayed.waitEnds[10], ntscTicksAt(ntscTickCycle(10)));
}

TEST(NsfReader, EndsFiveSecondsAfterEveryChannelIsKeyedOff) {
    // Channels 0 and 5 keyed on by INIT; PLAY counts its calls and keys 0 off at the 400th,
    // 5 at the 500th.
    const Bytes init = vrc7Write(0x20, 0x10) + vrc7Write(0x25, 0x10) + Bytes{rts};
    const Bytes count = {0xE6, 0x00, 0xD0, 0x02, 0xE6, 0x01, 0xA5, 0x01, 0xC9,
                         0x01, 0xD0, 0x20, 0xA5, 0x00, 0xC9, 0x90, 0xD0, 0x0A};
    const Bytes play0 = vrc7Write(0x20, 0x00) + Bytes{0xA5, 0x00, 0xC9, 0xF4, 0xD0, 0x0A};
    const Bytes play5 = vrc7Write(0x25, 0x00) + Bytes{rts};
    Song song = load(program(init, count + play0 + play5));
    ASSERT_FALSE(song.failure) << song.failure->message;
    const Played played = play(*song.reader);
    ASSERT_EQ(played.writes.size(), 4u);
    EXPECT_EQ(played.writes[2].reg, 0x20);
    EXPECT_EQ(played.writes[3].reg, 0x25);
    EXPECT_GT(played.writes[3].at, ntscTicksAt(ntscTickCycle(500)));
    EXPECT_TRUE(played.ended);
    EXPECT_EQ(played.total, played.writes[3].at + NsfReader::silenceLength);
}

namespace {
// An NSFe of one song whose INIT keys a channel on, so only the length ends the song.
Bytes keyedOnNsfe(std::int32_t timeMs, std::int32_t fadeMs) {
    const Bytes init = vrc7Write(0x20, 0x10) + Bytes{rts};
    Bytes code(0x11, 0);
    std::copy(init.begin(), init.end(), code.begin());
    code[0x10] = rts;
    Bytes times, fades;
    appendLe32(times, static_cast<std::uint32_t>(timeMs));
    appendLe32(fades, static_cast<std::uint32_t>(fadeMs));
    return test::nsfeFile(
        {test::nsfeChunk("INFO", test::nsfeInfo(0x8000, 0x8000, 0x8010, 0, nsf::vrc7Chip, 1, 0)),
         test::nsfeChunk("time", times), test::nsfeChunk("fade", fades),
         test::nsfeChunk("DATA", code), test::nsfeChunk("NEND", {})});
}
}  // namespace

// The file's length where it gives one, else the caller's; the user's own seconds bound the
// file's too, and no song plays past a day.
TEST(NsfReader, ALengthEndsTheSongAtItsTick) {
    const Bytes init = vrc7Write(0x20, 0x10) + Bytes{rts};
    const auto nsfe = keyedOnNsfe;
    constexpr std::int32_t longest = 0x7FFF'FFFF;  // ms: 24.9 days each
    constexpr Ticks second = ticksPerSecond;
    const NsfOptions usersNine{std::nullopt, 9.0, true, true};
    const NsfOptions usersOne{std::nullopt, 1.0, true, true};
    struct Case {
        const char* name;
        Bytes file;
        NsfOptions options;
        Ticks length;
        bool known;
        std::optional<Ticks> fade;
        bool capped = false;
    };
    const Case cases[] = {
        {"an NSF and the caller's 1 s",
         program(init, {rts}).bytes(),
         {std::nullopt, 1.0},
         second,
         false,
         std::nullopt},
        {"an NSFe's time and fade",
         nsfe(1500, 500),
         {std::nullopt, 1.0},
         2 * second,
         true,
         second / 2},
        {"an NSFe's length left out",
         nsfe(1500, 500),
         {std::nullopt, 1.0, false},
         second,
         false,
         std::nullopt},
        {"an NSFe's unknown time",
         nsfe(-1, 500),
         {std::nullopt, 0.25},
         second / 4,
         false,
         std::nullopt},
        {"an NSFe's unknown fade", nsfe(1000, -1), {}, second, true, std::nullopt},
        {"the file's 2 s under the user's 9 s", nsfe(1500, 500), usersNine, 2 * second, true,
         second / 2},
        {"the file's 2 s over the user's 1 s", nsfe(1500, 500), usersOne, second, false,
         std::nullopt},
        {"49.7 days asked for",
         nsfe(longest, longest),
         {},
         maxMusicLength,
         true,
         maxMusicLength,
         true},
        {"49.7 days and the user's 1 s", nsfe(longest, longest), usersOne, second, false,
         std::nullopt},
    };
    const std::string cappedLine =
        "song.nsfe: song 1 asks to play for more than 24 hours; it plays for 24 hours";
    for (const Case& c : cases) {
        NsfReader reader;
        reader.setOptions(c.options);
        const auto failure = reader.load(c.file);
        ASSERT_FALSE(failure) << c.name << ": " << failure->message;
        const InputDescription description = reader.description();
        EXPECT_EQ(description.length, c.length) << c.name;
        EXPECT_EQ(reader.lengthKnown(), c.known) << c.name;
        EXPECT_EQ(description.endFade, c.fade) << c.name;
        const auto lines = reader.notices("song.nsfe");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), cappedLine), c.capped ? 1 : 0) << c.name;
        EXPECT_FALSE(reader.refusal("song.nsfe")) << c.name;
        // A day's play is left to the renderer's test, which counts it in a capture.
        if (c.capped) continue;
        const Played played = play(reader);
        EXPECT_TRUE(played.ended) << c.name;
        EXPECT_EQ(played.total, c.length) << c.name;
    }

    // A song of no length has nothing to play: its own line, not one of no writes.
    NsfReader empty;
    ASSERT_FALSE(empty.load(nsfe(0, 0)));
    const auto refused = empty.refusal("empty.nsfe");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, "empty.nsfe: song 1 has no length");
}

TEST(NsfReader, AJamIsAClearFailure) {
    // INIT jams at its first instruction.
    Song jammedInit = load(program(Bytes{0xEA, jam}, {rts}));
    ASSERT_TRUE(jammedInit.failure);
    EXPECT_EQ(jammedInit.failure->message,
              "the 6502 jammed on the opcode $02 at $8001 in INIT of song 1");
    EXPECT_EQ(jammedInit.failure->module, "NSFREAD");

    // PLAY's write before its jam is given out, then the failure, for good.
    Song jammedPlay = load(program({rts}, vrc7Write(0x30, 0x07) + Bytes{jam}));
    ASSERT_FALSE(jammedPlay.failure);
    const Played played = play(*jammedPlay.reader);
    EXPECT_EQ(played.writes.size(), 1u);
    ASSERT_TRUE(played.failure);
    EXPECT_EQ(played.failure->message,
              "the 6502 jammed on the opcode $02 at $810A in PLAY of song 1");
    EXPECT_TRUE(std::holds_alternative<Failure>(jammedPlay.reader->nextEvent()));
}

TEST(NsfReader, ASongThatIsNotThereIsRefused) {
    NsfBuilder nsf = program({rts}, {rts});
    nsf.set8(nsf::songsField, 3);
    for (const int track : {0, 4}) {
        Song song = load(nsf, {track});
        ASSERT_TRUE(song.failure);
        EXPECT_EQ(song.failure->message,
                  "there is no song " + std::to_string(track) + ": the file has 3 songs");
    }
}

TEST(NsfReader, OpenInputPlaysAnNsfAndTellsWhatItUsed) {
    // PLAY enables the console's pulse channel and writes to the VRC6's registers.
    const Bytes playCode =
        vrc7Write(0x10, 0x20) + Bytes{0xA9, 0x01, 0x8D, 0x15, 0x40, 0x8D, 0x00, 0x90, rts};
    NsfBuilder nsf = program({0xA9, 0x0F, 0x8D, 0x15, 0x40, rts}, playCode);
    nsf.set8(nsf::songsField, 2).set8(nsf::chipsField, nsf::vrc7Chip | nsf::vrc6Chip);
    nsf.text(nsf::titleField, "Lagrange Point").text(nsf::artistField, "Konami");
    auto file = std::make_shared<FakeFile>();
    const Bytes bytes = nsf.bytes();
    file->bytes.assign(bytes.begin(), bytes.end());
    file->readSize = 3;  // the magic comes in two reads
    InputOptions options;
    options.track = 2;
    options.seconds = 0.5;
    auto opened = openInput("song.nsf", fakeFileCalls(file), options);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Input>>(opened))
        << std::get<Failure>(opened).message;
    Input& input = *std::get<std::unique_ptr<Input>>(opened);
    const InputDescription about = input.description();
    EXPECT_EQ(about.format, "nsf");
    EXPECT_EQ(about.chips,
              (std::vector<SourceChip>{{SoundChip::Vrc7}, {SoundChip::Apu2a03, 1789773}}));
    ASSERT_TRUE(about.tags.has_value());
    EXPECT_EQ(about.tags->game(), "Lagrange Point");
    EXPECT_EQ(about.tags->fields[Gd3Tag::AuthorEnglish], "Konami");
    EXPECT_EQ(about.track, 2);
    EXPECT_EQ(about.trackCount, 2);
    EXPECT_EQ(about.length, ticksPerSecond / 2);
    EXPECT_TRUE(about.waitsAtPlayTicks);
    const auto* nsfReader = dynamic_cast<const NsfReader*>(&input);
    ASSERT_NE(nsfReader, nullptr);
    EXPECT_EQ(nsfReader->image().title, "Lagrange Point");
    EXPECT_EQ(nsfReader->song(), 2);
    EXPECT_EQ(input.bytesRead(), bytes.size());
    EXPECT_EQ(file->closeCalls, 1);
    EXPECT_EQ(nsfReader->otherChipsUsed(), 0);
    Ticks total = 0;
    int writes = 0;
    int apuWrites = 0;
    for (;;) {
        const NextEventResult result = input.nextEvent();
        ASSERT_TRUE(std::holds_alternative<InputEvent>(result));
        const InputEvent event = std::get<InputEvent>(result);
        if (event.kind == InputEventKind::End) break;
        total += event.length;
        if (event.kind == InputEventKind::Write) {
            writes += event.chip == SoundChip::Vrc7;
            apuWrites += event.chip == SoundChip::Apu2a03;
        }
    }
    EXPECT_EQ(total, ticksPerSecond / 2);
    EXPECT_EQ(writes, 30);
    // The song's start (region, the player's 23), INIT's $4015 and each PLAY's.
    EXPECT_EQ(apuWrites, 24 + 1 + 30);
    EXPECT_EQ(nsfReader->otherChipsUsed(), nsf::vrc6Chip);
}

TEST(NsfReader, AReadErrorOrAStopEndsTheOpen) {
    NsfBuilder nsf = program({rts}, {rts});
    const Bytes bytes = nsf.bytes();
    const auto fileOf = [&bytes] {
        auto file = std::make_shared<FakeFile>();
        file->bytes.assign(bytes.begin(), bytes.end());
        file->readSize = 64;
        return file;
    };
    auto failing = fileOf();
    failing->readErrnos[2] = EIO;
    auto opened = openInput("song.nsf", fakeFileCalls(failing));
    ASSERT_TRUE(std::holds_alternative<Failure>(opened));
    EXPECT_EQ(std::get<Failure>(opened).errorNumber, EIO);
    EXPECT_EQ(std::get<Failure>(opened).byteOffset, 128u);
    EXPECT_EQ(failing->closeCalls, 1);

    auto stopped = fileOf();
    int asked = 0;
    InputOptions options;
    options.stopCheck = [&asked] { return ++asked == 3; };
    opened = openInput("song.nsf", fakeFileCalls(stopped), options);
    ASSERT_TRUE(std::holds_alternative<Failure>(opened));
    EXPECT_TRUE(std::get<Failure>(opened).isInterrupted());
    EXPECT_EQ(stopped->readCalls, 2);
    EXPECT_EQ(stopped->closeCalls, 1);
}

TEST(NsfReader, AHugeFileIsRefusedWithoutReadingItWhole) {
    // A header, then zeros for ever: a gigabyte would look the same.
    const Bytes header = NsfBuilder{}.header;
    auto served = std::make_shared<std::uint64_t>(0);
    FileCalls calls;
    calls.openReadOnly = [](const char*) { return 7; };
    calls.close = [](int) { return 0; };
    calls.read = [served, header](int, void* buffer, size_t size) -> ssize_t {
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (size_t i = 0; i < size; ++i, ++*served)
            out[i] = *served < header.size() ? header[*served] : 0;
        return static_cast<ssize_t>(size);
    };
    auto opened = openInput("huge.nsf", calls);
    ASSERT_TRUE(std::holds_alternative<Failure>(opened));
    EXPECT_EQ(std::get<Failure>(opened).message,
              "the program is larger than an NSF's 1024 KB (256 banks of 4 KB)");
    EXPECT_LE(*served, nsf::maxFileBytes + 64 * 1024 + 1);
}

// $4015 enables the DMC: its first fetch, at once, stalls the CPU 4 cycles, so the VRC7 write
// after it comes 4 cycles later than without. Each sample byte begins at its own cycle, 8 bits
// at the rate apart, as a write of register 0x20 with the byte; they go on after INIT returns,
// the CPU idle. $4015 reads back the bytes left: INIT waits for them, polling.
TEST(NsfReader, TheDmcsBytesStartAtTheirCyclesAndItsFetchesStallTheCpu) {
    if (!test::haveCc65()) GTEST_SKIP() << "ca65/ld65 (cc65) are not installed";
    const auto song = [](int rate, bool enable) {
        return assembled(R"(
init:
  lda #)" + std::to_string(rate) +
                             R"(
  sta $4010
  lda #$00
  sta $4012       ; $C000
  lda #$01
  sta $4013       ; 17 bytes
  lda #)" + (enable ? "$10" : "$00") +
                             R"(
  sta $4015
  sta $9030
wait:
  lda $4015
  and #$10
  bne wait
  lda #$AA
  sta $9030
play:
  rts
  .res $C000 - *, $EA
  .byte 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17
)",
                         nsf::vrc7Chip);
    };
    const Song quiet = load(song(15, false), {std::nullopt, 0.2});
    ASSERT_FALSE(quiet.failure) << quiet.failure->message;
    const Played without = play(*quiet.reader);
    ASSERT_EQ(without.writes.size(), 2u);
    const std::uint64_t unstalled = ntscCycleAt(without.writes[0].at);

    struct Case {
        int rate;
        std::uint64_t spacing;  // CPU cycles between byte starts: 8 bits at the rate
    };
    for (const Case& c : {Case{15, 8 * 54}, Case{0, 8 * 428}}) {
        SCOPED_TRACE(c.rate);
        Song dmc = load(song(c.rate, true), {std::nullopt, 0.2});
        ASSERT_FALSE(dmc.failure) << dmc.failure->message;
        const Played played = play(*dmc.reader);
        ASSERT_EQ(played.writes.size(), 2u);
        EXPECT_EQ(ntscCycleAt(played.writes[0].at), unstalled + apu::dmcStallCycles);
        std::vector<TimedWrite> starts;
        for (const TimedWrite& write : played.apuWrites)
            if (write.reg == apu::dmcStartByte) starts.push_back(write);
        ASSERT_EQ(starts.size(), 17u);
        const std::uint64_t first = ntscCycleAt(starts[0].at);
        for (std::size_t i = 0; i < starts.size(); ++i) {
            EXPECT_EQ(starts[i].value, i + 1) << i;
            EXPECT_EQ(starts[i].at, ntscTicksAt(first + i * c.spacing)) << i;
        }
        // The last fetch is made as the 16th byte begins: then none is left.
        EXPECT_GT(played.writes[1].at, starts[15].at);
        EXPECT_LT(played.writes[1].at, starts[16].at);
        // The slow rate's bytes run on past INIT, over two play ticks.
        if (c.rate == 0) {
            EXPECT_GT(starts[16].at, ntscTicksAt(ntscTickCycle(1)));
        }
    }
}

namespace {
// A song of ours that makes its writes from a table of (frame, address, value): INIT makes
// frame 0's, each PLAY the next frame's.
struct FrameWrite {
    int frame;
    std::uint16_t address;
    std::uint8_t value;
};

NsfBuilder tableSong(const std::vector<FrameWrite>& writes, std::uint8_t chips) {
    std::string table;
    for (const FrameWrite& w : writes)
        table += "  .byte " + std::to_string(w.frame & 0xFF) + ", " + std::to_string(w.frame >> 8) +
                 ", " + std::to_string(w.address & 0xFF) + ", " + std::to_string(w.address >> 8) +
                 ", " + std::to_string(w.value) + "\n";
    return assembled(R"(
frame = $00
ptr = $02
dest = $04
init:
  lda #<table
  sta ptr
  lda #>table
  sta ptr+1
  jmp apply
play:
  inc frame
  bne apply
  inc frame+1
apply:
  ldy #0
  lda (ptr),y
  cmp frame
  bne done
  iny
  lda (ptr),y
  cmp frame+1
  bne done
  iny
  lda (ptr),y
  sta dest
  iny
  lda (ptr),y
  sta dest+1
  iny
  lda (ptr),y
  ldy #0
  sta (dest),y
  clc
  lda ptr
  adc #5
  sta ptr
  bcc apply
  inc ptr+1
  jmp apply
done:
  rts
table:
)" + table + "  .byte $FF, $FF, 0, 0, 0\n",
                     chips);
}

// A VRC7 note on channel 0 from `on` to `on` + 6.
void addNote(std::vector<FrameWrite>& writes, int on) {
    writes.insert(
        writes.end(),
        {{on, 0x9010, 0x20}, {on, 0x9030, 0x10}, {on + 6, 0x9010, 0x20}, {on + 6, 0x9030, 0x00}});
}

const std::vector<FrameWrite> haltedPulse = {
    {0, 0x4000, 0xBF}, {0, 0x4002, 0xFD}, {0, 0x4003, 0x00}};  // constant 15, length halted
}  // namespace

// The song ends 5 s after the first play tick at which no chip sounds: every VRC7 channel keyed
// off and the 2A03 silent, a channel of it sounding while it has length, volume and its enable
// (and for the triangle its linear counter), the DMC while it has bytes or its level moves.
TEST(NsfReader, EndsFiveSecondsAfterNoChipSounds) {
    if (!test::haveCc65()) GTEST_SKIP() << "ca65/ld65 (cc65) are not installed";
    struct Case {
        const char* name;
        std::uint8_t chips;
        std::vector<FrameWrite> writes;
        int notes;
        int silentTick;  // the play tick at which nothing sounds any more
    };
    // Notes at frames 254 and 688, and six more, the pulse sounding between.
    std::vector<FrameWrite> eight = haltedPulse;
    for (const int on : {254, 688, 700, 712, 724, 736, 748, 760}) addNote(eight, on);
    eight.push_back({766, 0x4015, 0x00});
    // The first note after 5 s of the pulse.
    std::vector<FrameWrite> late = haltedPulse;
    addNote(late, 314);
    late.push_back({320, 0x4015, 0x00});
    std::vector<FrameWrite> alone = haltedPulse;
    alone.push_back({120, 0x4015, 0x00});
    // Linear counter 8: the 9th quarter frame (cycle 67,117) stops it.
    const std::vector<FrameWrite> triangle = {
        {0, 0x4008, 0x08}, {0, 0x400A, 0xFD}, {0, 0x400B, 0xF8}};
    // PCM through $4011 up to frame 200, then the same level again and again.
    std::vector<FrameWrite> pcm;
    for (int frame = 1; frame <= 260; ++frame)
        pcm.push_back({frame, 0x4011, static_cast<std::uint8_t>(std::min(frame, 200) & 0x7F)});
    // A looped sample of one byte until frame 400.
    const std::vector<FrameWrite> looped = {
        {0, 0x4010, 0x4F}, {0, 0x4013, 0x00}, {0, 0x4015, 0x10}, {400, 0x4015, 0x00}};
    const Case cases[] = {
        {"8 notes, the 2A03 between", nsf::vrc7Chip, eight, 8, 767},
        {"a first note after 5 s", nsf::vrc7Chip, late, 1, 321},
        {"the 2A03 alone", 0, alone, 0, 121},
        {"a triangle's linear counter", 0, triangle, 0, 3},
        {"PCM, then its level held", 0, pcm, 0, 202},
        {"a looped sample", 0, looped, 0, 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song song = load(tableSong(c.writes, c.chips));
        ASSERT_FALSE(song.failure) << song.failure->message;
        const Played played = play(*song.reader);
        int notes = 0;
        for (const TimedWrite& write : played.writes) notes += write.reg == 0x20 && write.value;
        EXPECT_EQ(notes, c.notes);
        EXPECT_TRUE(played.ended);
        EXPECT_EQ(played.total,
                  ntscTicksAt(ntscTickCycle(c.silentTick)) + NsfReader::silenceLength);
    }
}

// Every NSF plays: the description names the 2A03, and the VRC7 where the header declares it;
// the lines tell what plays and each declared chip that does not.
TEST(NsfReader, EveryNsfPlaysAndItsLinesTellWhatPlays) {
    struct Case {
        std::uint8_t chips;
        std::uint8_t region;
        std::vector<SourceChip> sources;
        std::vector<std::string> lines;
    };
    const SourceChip ntsc{SoundChip::Apu2a03, 1789773};
    const Case cases[] = {
        {nsf::vrc7Chip,
         0,
         {{SoundChip::Vrc7}, ntsc},
         {"song 1 of 1", "a.nsf: playing the NES's five channels and the VRC7's six"}},
        {0, 0, {ntsc}, {"song 1 of 1", "a.nsf: playing the NES's five channels"}},
        {0,
         nsf::palBit,
         {{SoundChip::Apu2a03, 1662607}},
         {"song 1 of 1", "a.nsf: playing the NES's five channels"}},
        {nsf::vrc6Chip | nsf::fdsChip | nsf::mmc5Chip | nsf::namco163Chip | nsf::sunsoft5bChip,
         0,
         {ntsc},
         {"song 1 of 1", "a.nsf: playing the NES's five channels",
          "a.nsf: its VRC6 part is not played", "a.nsf: its FDS part is not played",
          "a.nsf: its MMC5 part is not played", "a.nsf: its Namco 163 part is not played",
          "a.nsf: its Sunsoft 5B part is not played"}},
    };
    for (const Case& c : cases) {
        NsfBuilder nsf = program({rts}, {rts});
        nsf.set8(nsf::chipsField, c.chips).set8(nsf::regionField, c.region);
        Song song = load(nsf);
        ASSERT_FALSE(song.failure) << song.failure->message;
        EXPECT_EQ(song.reader->description().chips, c.sources) << int(c.chips);
        EXPECT_EQ(song.reader->notices("a.nsf"), c.lines) << int(c.chips);
        EXPECT_FALSE(song.reader->refusal("a.nsf")) << int(c.chips);
        // The region goes first, PAL in bit 0, then a player's writes before INIT.
        const Played played = play(*song.reader, 30);
        ASSERT_FALSE(played.apuWrites.empty());
        EXPECT_EQ(played.apuWrites.front(),
                  (TimedWrite{0, apu::region, static_cast<std::uint8_t>(c.region)}));
    }
}

// A program that plays its song inside INIT (a test program; a driver that waits for an
// interrupt) runs on past the budget, and says so; PLAY is never called.
TEST(NsfReader, AnInitThatDoesNotReturnPlaysOnAsTheSong) {
    if (!test::haveCc65()) GTEST_SKIP() << "ca65/ld65 (cc65) are not installed";
    // The pulse sounds for about 2.6 million cycles, then INIT turns it off and loops for ever.
    const std::string delay = R"(
  lda #8
  sta $00
  ldx #0
  ldy #0
delay:
  dey
  bne delay
  dex
  bne delay
  dec $00
  bne delay
)";
    Song song = load(assembled(R"(
init:
  lda #$BF
  sta $4000
  lda #$FD
  sta $4002
  lda #$00
  sta $4003
)" + delay + R"(
  lda #$00
  sta $4015
forever:
  jmp forever
play:
  lda #$01
  sta $9030
  rts
)",
                               0));
    ASSERT_FALSE(song.failure) << song.failure->message;
    EXPECT_TRUE(song.reader->initPlaysOn());
    EXPECT_EQ(song.reader->notices("t.nsf"),
              (std::vector<std::string>{
                  "song 1 of 1", "t.nsf: playing the NES's five channels",
                  "t.nsf: its INIT routine at $8000 has not returned after 1000000 cycles; it "
                  "plays on as the song"}));
    const Played played = play(*song.reader);
    EXPECT_TRUE(played.writes.empty()) << "PLAY was called";
    ASSERT_FALSE(played.apuWrites.empty());
    const TimedWrite off = played.apuWrites.back();
    EXPECT_EQ(off.reg, apu::status);
    EXPECT_GT(off.at, ntscTicksAt(2'500'000));
    EXPECT_TRUE(played.ended);
    EXPECT_GT(played.total, off.at + NsfReader::silenceLength);
    EXPECT_LT(played.total, off.at + NsfReader::silenceLength + ticksPerFrame * 2);

    // One that jams past the budget says so as PLAY's would.
    Song jams = load(assembled(R"(
init:
)" + delay + R"(
  .byte $02
play:
  rts
)",
                               0));
    ASSERT_FALSE(jams.failure) << jams.failure->message;
    const Played jammed = play(*jams.reader);
    ASSERT_TRUE(jammed.failure);
    EXPECT_EQ(jammed.failure->message,
              "the 6502 jammed on the opcode $02 at $8018 in INIT of song 1");
}

// A bank table that names banks past the data plays: they read as zeros, to the CPU and to the
// DMC's fetches alike.
TEST(NsfReader, ABankPastTheDataReadsAsZeros) {
    if (!test::haveCc65()) GTEST_SKIP() << "ca65/ld65 (cc65) are not installed";
    NsfBuilder nsf = assembled(R"(
init:
  lda $C123
  sta $9030
  lda $8100
  sta $9030
  lda #$0F
  sta $4010
  lda #$00
  sta $4012
  sta $4013
  lda #$10
  sta $4015
play:
  rts
  .res $8100 - *, $EA
  .byte $5A
)",
                               nsf::vrc7Chip);
    nsf.set8(nsf::banksField + 4, 7);  // $C000: bank 7 of 1
    Song song = load(nsf, {std::nullopt, 0.1});
    ASSERT_FALSE(song.failure) << song.failure->message;
    const Played played = play(*song.reader);
    ASSERT_EQ(played.writes.size(), 2u);
    EXPECT_EQ(played.writes[0].value, 0x00);
    EXPECT_EQ(played.writes[1].value, 0x5A) << "bank 0 is there";
    const auto start = std::find_if(played.apuWrites.begin(), played.apuWrites.end(),
                                    [](const TimedWrite& w) { return w.reg == apu::dmcStartByte; });
    ASSERT_NE(start, played.apuWrites.end());
    EXPECT_EQ(start->value, 0);
}

}  // namespace vrc7opl
