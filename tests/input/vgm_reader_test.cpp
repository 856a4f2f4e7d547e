// The VGM reader: the events a file gives, plain and gzip, in blocks of any size; every kind of
// bad file ends in one failure at its offset.
#include "input/vgm_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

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

TEST(VgmReader, AYm2413SongHandsOutEveryWriteTheVrc7LacksToo) {
    const std::vector<int> registers{0x0E, 0x0F, 0x10, 0x16, 0x17, 0x18, 0x25,
                                     0x26, 0x27, 0x28, 0x36, 0x37, 0x38, 0x35};
    VgmBuilder song;
    song.clock = vrc7Clock;  // no VRC7 bit
    std::vector<InputEvent> expected;
    for (int r : registers) {
        song.write(r, 0x11);
        expected.push_back(writeOf(static_cast<std::uint8_t>(r), 0x11));
    }
    expected.push_back(endOfInput);
    EXPECT_EQ(readAll(song.bytes()).events, expected);
    song.clock = vrc7Clock | vgm::vrc7ClockBit;
    EXPECT_EQ(readAll(song.bytes()).events, expected) << "a VRC7 song is read as written";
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
        putLe32(cut, 4, static_cast<std::uint32_t>(cut.size() - 4));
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
