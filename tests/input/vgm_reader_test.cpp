// The VGM reader: the command lengths, waits and header rules, the GD3 text, and the events a
// file gives, plain and gzip, in blocks of any size; every kind of bad file ends in one
// failure at its offset.
#include "input/vgm_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "support/fake_file.h"
#include "support/vgm_builder.h"

namespace vrc7opl {

namespace {
using test::gzipped;
using test::VgmBuilder;

struct ReadOutcome {
    std::vector<InputEvent> events;  // up to the end or the failure
    std::optional<Failure> failure;
    std::uint64_t failureOffset = 0;
    std::uint64_t dropped = 0;
    std::optional<Gd3Tag> gd3;
};

ReadOutcome readAll(std::shared_ptr<FakeFile> file, std::size_t maxEvents = 100000) {
    VgmReader reader(fakeFileCalls(file));
    ReadOutcome outcome;
    if (auto failure = reader.open("song.vgm")) {
        outcome.failure = failure;
        outcome.failureOffset = failure->byteOffset.value_or(0);
        return outcome;
    }
    outcome.gd3 = reader.info().gd3;
    while (outcome.events.size() < maxEvents) {
        NextEventResult result = reader.nextEvent();
        if (auto* failure = std::get_if<Failure>(&result)) {
            outcome.failure = *failure;
            outcome.failureOffset = failure->byteOffset.value_or(0);
            break;
        }
        const InputEvent event = std::get<InputEvent>(result);
        outcome.events.push_back(event);
        if (event.kind == InputEventKind::End) break;
    }
    outcome.dropped = reader.droppedWrites();
    return outcome;
}

ReadOutcome readAll(const std::string& bytes) {
    auto file = std::make_shared<FakeFile>();
    file->bytes = bytes;
    return readAll(file);
}

const InputEvent frameMark = InputEvent::frame();
const InputEvent endOfInput = InputEvent::end();
InputEvent writeOf(std::uint8_t r, std::uint8_t v) {
    return InputEvent{InputEventKind::Write, r, v};
}

std::string byte(int value) { return std::string(1, static_cast<char>(value)); }

TEST(VgmFormat, CommandLengthsFollowTheTableAndUnknownBytesHaveNone) {
    struct Case {
        int command;
        std::uint32_t version;
        std::optional<std::size_t> length;
    };
    const Case cases[] = {
        {0x00, 0x151, std::nullopt},
        {0x2F, 0x151, std::nullopt},
        {0x30, 0x151, 2},
        {0x3F, 0x151, 2},
        {0x40, 0x151, 2},
        {0x40, 0x160, 3},
        {0x4E, 0x171, 3},
        {0x4F, 0x160, 2},
        {0x50, 0x151, 2},
        {0x51, 0x151, 3},
        {0x5F, 0x151, 3},
        {0x60, 0x151, std::nullopt},
        {0x61, 0x151, 3},
        {0x62, 0x151, 1},
        {0x63, 0x151, 1},
        {0x64, 0x151, std::nullopt},
        {0x66, 0x151, 1},
        {0x67, 0x151, 7},
        {0x68, 0x151, 12},
        {0x69, 0x151, std::nullopt},
        {0x70, 0x151, 1},
        {0x8F, 0x151, 1},
        {0x90, 0x151, 5},
        {0x91, 0x151, 5},
        {0x92, 0x151, 6},
        {0x93, 0x151, 11},
        {0x94, 0x151, 2},
        {0x95, 0x151, 5},
        {0x96, 0x151, std::nullopt},
        {0x9F, 0x151, std::nullopt},
        {0xA0, 0x151, 3},
        {0xBF, 0x151, 3},
        {0xC0, 0x151, 4},
        {0xDF, 0x151, 4},
        {0xE0, 0x151, 5},
        {0xFF, 0x151, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vgmCommandLength(static_cast<std::uint8_t>(c.command), c.version), c.length)
            << std::hex << c.command << " at version " << c.version;
}

TEST(VgmFormat, WaitsAddUpAndAFrameFallsAtEvery735SampleBoundary) {
    const std::uint8_t wait61[] = {0x61, 0x34, 0x12};
    EXPECT_EQ(vgmWaitSamples(wait61), 0x1234u);
    const std::pair<std::uint8_t, std::uint32_t> single[] = {
        {0x62, 735}, {0x63, 882}, {0x70, 1}, {0x7F, 16}, {0x80, 0}, {0x8F, 15}, {0x51, 0}};
    for (auto [command, samples] : single) EXPECT_EQ(vgmWaitSamples({&command, 1}), samples);

    FrameClock clock;
    EXPECT_EQ(clock.wait(700), 0u);
    EXPECT_EQ(clock.wait(35), 1u) << "exactly on the boundary";
    EXPECT_EQ(clock.wait(882), 1u);
    EXPECT_EQ(clock.wait(588), 1u) << "735 x 3 = 2205 samples";
    EXPECT_EQ(clock.wait(0xFFFF), 89u);
    EXPECT_EQ(clock.frames, 92u);
}

TEST(VgmFormat, TheVrc7LacksRhythmTestAndChannels6To8) {
    for (int r = 0; r < 0x40; ++r) {
        const bool lacking =
            r == 0x0E || r == 0x0F || (r >= 0x10 && ((r & 0x0F) >= 6 && (r & 0x0F) <= 8));
        EXPECT_EQ(isVrc7Register(static_cast<std::uint8_t>(r)), !lacking) << std::hex << r;
    }
}

TEST(VgmFormat, TheFirstBytesTellTheFormat) {
    const auto of = [](std::string bytes) {
        return detectInputFormat(
            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    };
    EXPECT_EQ(of("Vgm \x01"), InputFormat::Vgm);
    EXPECT_EQ(of("\x1F\x8B\x08"), InputFormat::Gzip);
    EXPECT_EQ(of("Vgm"), InputFormat::RegisterDump) << "too short";
    EXPECT_EQ(of("9010: 30\r\n"), InputFormat::RegisterDump);
    EXPECT_EQ(of(""), InputFormat::RegisterDump);
}

std::variant<VgmHeader, VgmFault> headerOf(const std::string& bytes) {
    return parseVgmHeader(std::span<const std::uint8_t, vgm::headerSize>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), vgm::headerSize));
}

TEST(VgmFormat, TheHeaderGivesAbsoluteOffsetsAndTheChip) {
    VgmBuilder song;
    song.frame().gd3 = Gd3Tag{};
    song.loopAt = 0;
    song.fields[vgm::totalSamplesField] = 735;
    song.fields[vgm::loopSamplesField] = 735;
    const auto parsed = headerOf(song.bytes());
    ASSERT_TRUE(std::holds_alternative<VgmHeader>(parsed));
    const VgmHeader header = std::get<VgmHeader>(parsed);
    EXPECT_EQ(header.dataStart, 0x80u);
    EXPECT_EQ(header.loopStart, 0x80u);
    EXPECT_EQ(header.gd3Start, 0x82u);
    EXPECT_EQ(header.endOfFile, song.bytes().size());
    EXPECT_EQ(header.ym2413Clock, vrc7Clock);
    EXPECT_TRUE(header.vrc7);
    EXPECT_EQ(header.totalSamples, 735u);

    // The VRC7 bit means nothing before 1.51, and before 1.50 the data starts at 0x40.
    VgmBuilder old;
    old.version = 0x110;
    old.fields[vgm::dataOffsetField] = 0;
    const VgmHeader oldHeader = std::get<VgmHeader>(headerOf(old.bytes()));
    EXPECT_FALSE(oldHeader.vrc7);
    EXPECT_EQ(oldHeader.dataStart, 0x40u);
}

TEST(VgmFormat, AHeaderThatCannotBeTrustedIsAFaultAtItsField) {
    struct Case {
        const char* name;
        std::size_t field;
        std::uint32_t value;
        const char* reason;
        std::uint64_t offset;
    };
    const Case cases[] = {
        {"not a VGM", 0, 0x56676D20, "not a VGM file", 0},  // " mgV"
        {"version 0.99", vgm::versionField, 0x099, "unknown VGM version 0x99", 0x08},
        {"version 1.80", vgm::versionField, 0x180, "unknown VGM version 0x180", 0x08},
        {"version not BCD", vgm::versionField, 0x15A, "unknown VGM version", 0x08},
        {"end inside the header", vgm::eofOffsetField, 0x20, "lies inside the header", 0x04},
        {"no YM2413", vgm::ym2413ClockField, vgm::vrc7ClockBit, "no YM2413", 0x10},
        {"data past the end", vgm::dataOffsetField, 0x10000, "data offset 0x10034 lies past", 0x34},
        {"data in the header", vgm::dataOffsetField, 0x04, "lies inside the header", 0x34},
        {"tag past the end", vgm::gd3OffsetField, 0xFFFFFFF0, "GD3 tag offset", 0x14},
        {"loop past the end", vgm::loopOffsetField, 0x1000, "loop offset 0x101C lies past", 0x1C},
        {"loop before the data", vgm::loopOffsetField, 0x40, "lies before the data", 0x1C},
    };
    for (const Case& c : cases) {
        VgmBuilder song;
        song.frame().fields[c.field] = c.value;
        const auto parsed = headerOf(song.bytes());
        ASSERT_TRUE(std::holds_alternative<VgmFault>(parsed)) << c.name;
        const VgmFault fault = std::get<VgmFault>(parsed);
        EXPECT_NE(fault.reason.find(c.reason), std::string::npos) << c.name << ": " << fault.reason;
        EXPECT_EQ(fault.byteOffset, c.offset) << c.name;
    }
}

TEST(VgmFormat, Gd3TextsGoToUtf16AndBackAndShowNoControlCharacters) {
    Gd3Tag tag;
    tag.fields[Gd3Tag::TrackJapanese] =
        "\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB";  // タイトル
    tag.fields[Gd3Tag::GameEnglish] = "Lagrange Point";
    tag.fields[Gd3Tag::AuthorEnglish] = "Konami \xF0\x9F\x8E\xB5";  // a character past U+FFFF
    tag.fields[Gd3Tag::Notes] = "two\nlines";
    const std::string bytes = makeGd3(tag);
    const std::span<const std::uint8_t> all(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            bytes.size());
    const auto length = parseGd3Head(all.first<gd3HeadLength>(), 0);
    ASSERT_TRUE(std::holds_alternative<std::uint32_t>(length));
    EXPECT_EQ(std::get<std::uint32_t>(length), bytes.size() - gd3HeadLength);
    Gd3Tag back = parseGd3Strings(all.subspan(gd3HeadLength));
    EXPECT_EQ(back.fields[Gd3Tag::Notes], "two?lines");
    back.fields[Gd3Tag::Notes] = tag.fields[Gd3Tag::Notes];
    EXPECT_EQ(back, tag);
    EXPECT_EQ(gd3Summary(tag),
              "\"\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB\" from "
              "\"Lagrange Point\" by Konami \xF0\x9F\x8E\xB5");
    EXPECT_EQ(gd3Summary(Gd3Tag{}), "");

    // A lone surrogate and a missing end of text are shown, not trusted.
    const std::uint8_t odd[] = {0x00, 0xD8, 'A', 0x00};
    EXPECT_EQ(parseGd3Strings(odd).fields[0],
              "\xEF\xBF\xBD"
              "A");
}

VgmBuilder smallSong() {
    VgmBuilder song;
    song.write(0x30, 0x03).write(0x10, 0x5B).write(0x20, 0x18).frame();
    song.wait(700).write(0x20, 0x08).wait(35).wait(1470);
    song.raw(byte(0x4F) + byte(0x00));  // a skipped command
    song.raw(std::string("\x67\x66\x00", 3) + std::string("\x03\x00\x00\x00", 4) +
             "abc");                                                         // a data block
    song.write(0x11, 0x22).raw(byte(0x7F)).raw(byte(0x8F)).raw(byte(0x7F));  // 16 + 15 + 16
    return song;
}

InputEvent samples(Ticks count) { return InputEvent::wait(count * ticksPerVgmSample); }

// Every wait keeps its own length, none is snapped to a frame.
const std::vector<InputEvent> smallSongEvents = {
    writeOf(0x30, 0x03), writeOf(0x10, 0x5B), writeOf(0x20, 0x18), frameMark,
    samples(700),        writeOf(0x20, 0x08), samples(35),         samples(1470),
    writeOf(0x11, 0x22), samples(16),         samples(15),         samples(16),
    endOfInput,
};

TEST(VgmReader, GivesWritesAndEachWaitAtItsLengthPlainOrGzipInBlocksOfAnySize) {
    const std::string plain = smallSong().bytes();
    for (bool gzip : {false, true}) {
        for (std::size_t readSize : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
            auto file = std::make_shared<FakeFile>();
            file->bytes = gzip ? gzipped(plain) : plain;
            file->readSize = readSize;
            file->interruptEveryOtherRead = readSize == 7;
            const ReadOutcome outcome = readAll(file);
            ASSERT_FALSE(outcome.failure) << outcome.failure->message;
            EXPECT_EQ(outcome.events, smallSongEvents) << "gzip " << gzip << ", " << readSize;
        }
    }
}

TEST(VgmReader, ReadsTheGd3TagAfterTheDataAndThenPlaysFromTheStart) {
    VgmBuilder song = smallSong();
    song.gd3 = Gd3Tag{};
    song.gd3->fields[Gd3Tag::TrackEnglish] = "Main Theme";
    for (bool gzip : {false, true}) {
        auto file = std::make_shared<FakeFile>();
        file->bytes = gzip ? gzipped(song.bytes()) : song.bytes();
        const ReadOutcome outcome = readAll(file);
        ASSERT_TRUE(outcome.gd3);
        EXPECT_EQ(outcome.gd3->track(), "Main Theme");
        EXPECT_EQ(outcome.events, smallSongEvents);
    }
    // From a pipe the reader cannot come back: the tag is not shown, the song plays.
    auto pipe = std::make_shared<FakeFile>();
    pipe->bytes = song.bytes();
    pipe->seekable = false;
    const ReadOutcome outcome = readAll(pipe);
    EXPECT_FALSE(outcome.gd3);
    EXPECT_EQ(outcome.events, smallSongEvents);
}

TEST(VgmReader, AYm2413SongLosesTheWritesToRegistersTheVrc7Lacks) {
    VgmBuilder song;
    song.clock = vrc7Clock;  // no VRC7 bit
    for (int r :
         {0x0E, 0x0F, 0x10, 0x16, 0x17, 0x18, 0x25, 0x26, 0x27, 0x28, 0x36, 0x37, 0x38, 0x35})
        song.write(r, 0x11);
    const ReadOutcome outcome = readAll(song.bytes());
    EXPECT_EQ(outcome.events, (std::vector<InputEvent>{writeOf(0x10, 0x11), writeOf(0x25, 0x11),
                                                       writeOf(0x35, 0x11), endOfInput}));
    EXPECT_EQ(outcome.dropped, 11u);

    song.clock = vrc7Clock | vgm::vrc7ClockBit;
    EXPECT_EQ(readAll(song.bytes()).dropped, 0u) << "a VRC7 song is played as written";
}

TEST(VgmReader, WithLoopReplayTheLoopPlaysAgainAndAnEmptyLoopEnds) {
    VgmBuilder song;
    song.write(0x30, 0x01).frame();
    song.loopAt = song.data.size();
    song.write(0x10, 0x02).frame();
    for (bool gzip : {false, true}) {
        auto file = std::make_shared<FakeFile>();
        file->bytes = gzip ? gzipped(song.bytes()) : song.bytes();
        VgmReader reader(fakeFileCalls(file));
        reader.setLoopReplay(true);
        ASSERT_EQ(reader.open("loop.vgm"), std::nullopt);
        std::vector<InputEvent> events;
        for (int i = 0; i < 8; ++i) events.push_back(std::get<InputEvent>(reader.nextEvent()));
        EXPECT_EQ(events, (std::vector<InputEvent>{
                              writeOf(0x30, 0x01), frameMark, writeOf(0x10, 0x02), frameMark,
                              writeOf(0x10, 0x02), frameMark, writeOf(0x10, 0x02), frameMark}));
        EXPECT_EQ(reader.loopsCompleted(), 2u);
    }
    VgmBuilder silent;
    silent.frame();
    silent.loopAt = silent.data.size();
    silent.write(0x10, 0x02);
    auto file = std::make_shared<FakeFile>();
    file->bytes = silent.bytes();
    VgmReader reader(fakeFileCalls(file));
    reader.setLoopReplay(true);
    ASSERT_EQ(reader.open("silent.vgm"), std::nullopt);
    int events = 0;
    while (std::get<InputEvent>(reader.nextEvent()).kind != InputEventKind::End) ++events;
    EXPECT_EQ(events, 3)
        << "the frame, the write, the write once more: then the loop waits nothing";
}

TEST(VgmReader, ABadFileEndsInOneFailureThatSaysWhatAndWhere) {
    const std::size_t start = VgmBuilder::dataStart;
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
        std::uint64_t offset;
    };
    std::vector<Case> cases;
    {
        std::string cut = VgmBuilder().frame().write(0x10, 0x20).bytes();
        cut.resize(start + 2);  // the frame and the write's command byte
        test::putLe32(cut, 4, static_cast<std::uint32_t>(cut.size() - 4));
        cases.push_back({"truncated command", cut, "truncated command 0x51", start + 1});
        std::string unended = VgmBuilder().frame().bytes();
        unended.resize(start + 1);
        unended += "\x51\x10";
        cases.push_back({"truncated by the file", unended, "truncated command 0x51", start + 1});
    }
    cases.push_back({"unknown command", VgmBuilder().frame().raw(byte(0x00)).bytes(),
                     "unknown command 0x00", start + 1});
    cases.push_back({"data block longer than the file",
                     VgmBuilder()
                         .raw(std::string("\x67\x66\x00", 3) + std::string("\x00\x10\x00\x00", 4))
                         .bytes(),
                     "data block of 4096 bytes runs past", start});
    {
        VgmBuilder noEnd;
        noEnd.frame().fields[vgm::eofOffsetField] = 0xFFFFFFFF;
        noEnd.endCommand = false;
        cases.push_back({"end-of-file offset of 4 GB", noEnd.bytes(),
                         "before its end-of-file offset 0x100000003", start + 1});
        VgmBuilder longBlock;
        longBlock.raw(std::string("\x67\x66\x00", 3) + std::string("\x00\x00\x00\xF0", 4))
            .fields[vgm::eofOffsetField] = 0xFFFFFFFF;
        cases.push_back({"a data block within a 4 GB end", longBlock.bytes(),
                         "the data runs past the end of the file", start + 8});
    }
    {
        VgmBuilder tagged;
        tagged.frame().gd3 = Gd3Tag{};
        std::string lost = tagged.bytes();
        lost.resize(start + 1 + 1 + 6);  // the tag's head cut short
        cases.push_back({"tag cut short", lost, "the GD3 tag is cut short", start + 2});
        VgmBuilder away;
        away.frame().fields[vgm::gd3OffsetField] = 0x1000;
        away.fields[vgm::eofOffsetField] = 0x2000;
        cases.push_back({"tag past the file's end", away.bytes(), "lies past the end of the file",
                         vgm::gd3OffsetField});
    }
    {
        VgmBuilder version;
        version.version = 0x200;
        cases.push_back({"unknown version", version.bytes(), "unknown VGM version", 8});
    }
    cases.push_back({"short", "Vgm \x10", "too short for a VGM header", 5});
    const std::string song = smallSong().bytes();
    {
        std::string corrupt = gzipped(song);
        corrupt[10] = static_cast<char>(0xFF);  // the first block of a type deflate lacks
        cases.push_back({"corrupted gzip", corrupt, "corrupted gzip data", 0});
        std::string cutGzip = gzipped(song);
        cutGzip.resize(cutGzip.size() - 12);
        cases.push_back({"truncated gzip", cutGzip, "gzip data is cut short", 0});
        cases.push_back(
            {"gzip of no VGM", gzipped("9010: 30\r\n9030: 01\r\n"), "not a VGM file", 0});
    }
    for (const Case& c : cases) {
        const ReadOutcome outcome = readAll(c.bytes);
        ASSERT_TRUE(outcome.failure) << c.name;
        EXPECT_NE(outcome.failure->message.find(c.reason), std::string::npos)
            << c.name << ": " << outcome.failure->message;
        // Where gzip data breaks shows in the reason; the offset is how far it inflated.
        if (std::string_view(c.name).find("gzip") == std::string_view::npos) {
            EXPECT_EQ(outcome.failureOffset, c.offset)
                << c.name << ": " << outcome.failure->message;
        }
    }
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A deflate stream of `blocks` MiB of zeros: one flushed MiB of zeros, repeated, then no final
// block, so that the file ends before its stream does.
std::string zeroBomb(int blocks) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
    VgmBuilder head;
    head.raw(std::string("\x67\x66\x00", 3) + std::string("\x00\x00\x00\xF0", 4))
        .fields[vgm::eofOffsetField] = 0xFFFFFFFF;
    std::string header = head.bytes();
    header.resize(VgmBuilder::dataStart + 7);
    std::string out(1 << 16, '\0');
    const auto put = [&](std::string_view in, int flush) {
        std::string produced;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream.avail_in = static_cast<uInt>(in.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            produced.append(out.data(), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
        return produced;
    };
    std::string file = put(header, Z_FULL_FLUSH);
    const std::string zeros(1 << 20, '\0');
    const std::string block = put(zeros, Z_FULL_FLUSH);
    deflateEnd(&stream);
    for (int i = 0; i < blocks; ++i) file += block;
    return file;
}

TEST(VgmReader, AGzipThatInflatesToAGigabyteIsReadInConstantMemoryAndEndsInAFailure) {
    const std::string bomb = zeroBomb(1024);
    ASSERT_LT(bomb.size(), 4u << 20) << "the file is small";
    const long before = peakKilobytes();
    const ReadOutcome outcome = readAll(bomb);
    ASSERT_TRUE(outcome.failure);
    EXPECT_NE(outcome.failure->message.find("gzip data is cut short"), std::string::npos)
        << outcome.failure->message;
    EXPECT_EQ(outcome.failureOffset, VgmBuilder::dataStart + 7 + (1ull << 30));
    EXPECT_LT(peakKilobytes() - before, 32 * 1024) << "kilobytes more at the peak";
}

}  // namespace

}  // namespace vrc7opl
