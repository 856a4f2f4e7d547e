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
#include <random>
#include <vector>

#include "hardware/cpu_clock.h"
#include "support/apu_stream.h"
#include "support/fake_file.h"
#include "support/vgm_builder.h"

namespace vrc7opl {

namespace {
using test::gzipped;
using test::VgmBuilder;

// What one read of a file gave. After a failure the events before it are kept, so a test can look
// at both.
struct ReadOutcome {
    std::vector<InputEvent> events;  // up to the end or the failure
    std::optional<Failure> failure;
    // Zero also stands for "no failure" and for a failure that names no offset, so check `failure`
    // first.
    std::uint64_t failureOffset = 0;
    // Taken right after a successful open; it stays empty when open fails.
    std::optional<Gd3Tag> gd3;
};

// With `stops`, once the file is open the stop check cuts in at every other read and the reading
// goes on after each.
ReadOutcome readAll(std::shared_ptr<FakeFile> file, std::size_t maxEvents = 100000,
                    bool stops = false) {
    // A failure in open ends the run with no events. Otherwise events are pulled one at a time
    // until the end, a failure or `maxEvents`, which bounds a reader that never reaches its end.
    VgmReader reader(fakeFileCalls(file));
    ReadOutcome outcome;
    if (auto failure = reader.open("song.vgm")) {
        outcome.failure = failure;
        outcome.failureOffset = failure->byteOffset.value_or(0);
        return outcome;
    }
    outcome.gd3 = reader.info().gd3;
    bool stopNow = false;
    // The assignment inside the lambda is meant: it flips the flag and returns the new value, so
    // the checks answer true, false, true and so on, starting with a stop. It is set after open,
    // so open itself is not cut short.
    if (stops) reader.setStopCheck([&stopNow] { return stopNow = !stopNow; });
    while (outcome.events.size() < maxEvents) {
        NextEventResult result = reader.nextEvent();
        // An interrupted result carries neither event nor failure. Asking again must go on where
        // the reader stopped, or the events would differ from an undisturbed run.
        if (isInterrupted(result)) continue;
        if (auto* failure = std::get_if<Failure>(&result)) {
            outcome.failure = *failure;
            outcome.failureOffset = failure->byteOffset.value_or(0);
            break;
        }
        const InputEvent event = std::get<InputEvent>(result);
        // The end event is stored before the loop breaks, so every list of expected events for a
        // whole song has to finish with `endOfInput`.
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
// Sets no chip, so the event keeps the default one, which is what the tests expect for VRC7
// writes.
InputEvent writeOf(std::uint8_t r, std::uint8_t v) {
    return InputEvent{InputEventKind::Write, r, v};
}

// Built with a length, so a zero byte survives; from a C string it would end the string and
// vanish.
std::string byte(int value) { return std::string(1, static_cast<char>(value)); }

// Mixes waits of several encodings with commands that give no event. What it yields is listed in
// `smallSongEvents`; change the two together.
VgmBuilder smallSong() {
    VgmBuilder song;
    song.write(0x30, 0x03).write(0x10, 0x5B).write(0x20, 0x18).frame();
    song.wait(700).write(0x20, 0x08).wait(35).wait(1470);
    song.raw(byte(0x4F) + byte(0x00));  // a skipped command
    // The block's head is 0x67 0x66, a type byte and a little-endian length, here 3 for "abc". The
    // literals hold zero bytes, so their lengths are given by hand.
    song.raw(std::string("\x67\x66\x00", 3) + std::string("\x03\x00\x00\x00", 4) +
             "abc");                                                         // a data block
    // 0x7n waits n + 1 samples but 0x8n waits n, so 0x7F gives 16 and 0x8F gives 15.
    song.write(0x11, 0x22).raw(byte(0x7F)).raw(byte(0x8F)).raw(byte(0x7F));  // 16 + 15 + 16
    return song;
}

// Waits are stored in ticks, so a count of VGM samples is scaled before it can be compared with
// what the reader gives.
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
        // One byte a read splits each command and header across reads, 7 splits them at shifting
        // places, and 1 MiB is far more than the song holds. The events must not depend on where a
        // read ends.
        for (std::size_t readSize : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
            auto file = std::make_shared<FakeFile>();
            file->bytes = gzip ? gzipped(plain) : plain;
            file->readSize = readSize;
            // Interrupted reads are tried along with the 7-byte size only, which covers them for
            // both plain and gzip input.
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
    // A stop check that cuts in (at the gzip trailer's check too) changes nothing: what follows
    // the end command (here bytes that are no commands, within the data's length) is never read.
    song.endCommand = false;
    // The end command is put in by hand because the builder's own would land after the zeros. A
    // 0x00 is an unknown command, so reading even one byte beyond 0x66 as a command would end in a
    // failure. The long run also puts the tag far from the start.
    song.raw(byte(0x66) + std::string(200000, 0x00));
    for (bool gzip : {false, true}) {
        for (bool stops : {false, true}) {
            auto file = std::make_shared<FakeFile>();
            file->bytes = gzip ? gzipped(song.bytes()) : song.bytes();
            // Small reads give the stop check many places to cut in.
            file->readSize = 16;
            const ReadOutcome outcome = readAll(file, 100000, stops);
            ASSERT_FALSE(outcome.failure) << outcome.failure->message;
            ASSERT_TRUE(outcome.gd3);
            EXPECT_EQ(outcome.gd3->track(), "Main Theme");
            EXPECT_EQ(outcome.events, smallSongEvents) << "gzip " << gzip << ", stops " << stops;
        }
    }
    // From a pipe the reader cannot come back: the tag is not shown, the song plays.
    auto pipe = std::make_shared<FakeFile>();
    pipe->bytes = song.bytes();
    // The bytes still hold the tag, so its absence below comes from the file not being seekable,
    // not from the song.
    pipe->seekable = false;
    const ReadOutcome outcome = readAll(pipe);
    EXPECT_FALSE(outcome.gd3);
    EXPECT_EQ(outcome.events, smallSongEvents);
}

// The song's bytes stay the same but for clock and version. The two lists differ in the chip
// alone, so the comparison rests on events of different chips being unequal.
TEST(VgmReader, AYm2413SongHandsOutEveryWriteTheVrc7LacksTooAndTheClockBitNamesTheChip) {
    const std::vector<int> registers{0x0E, 0x0F, 0x10, 0x16, 0x17, 0x18, 0x25,
                                     0x26, 0x27, 0x28, 0x36, 0x37, 0x38, 0x35};
    VgmBuilder song;
    std::vector<InputEvent> ym2413, vrc7;
    for (int r : registers) {
        song.write(r, 0x11);
        vrc7.push_back(writeOf(static_cast<std::uint8_t>(r), 0x11));
        ym2413.push_back(InputEvent::write(static_cast<std::uint8_t>(r), 0x11, SoundChip::Ym2413));
    }
    ym2413.push_back(endOfInput);
    vrc7.push_back(endOfInput);
    song.clock = vrc7Clock;  // no VRC7 bit
    EXPECT_EQ(readAll(song.bytes()).events, ym2413);
    song.clock = vrc7Clock | vgm::vrc7ClockBit;
    EXPECT_EQ(readAll(song.bytes()).events, vrc7) << "a VRC7 song is read as written";
    // The clock still has the VRC7 bit here; only the version changes, and with it the chip the
    // writes are given to.
    song.version = 0x150;
    EXPECT_EQ(readAll(song.bytes()).events, ym2413) << "the bit means the VRC7 from 1.51 only";
}

TEST(VgmReader, WithLoopReplayTheLoopPlaysAgainAndAnEmptyLoopEnds) {
    VgmBuilder song;
    song.write(0x30, 0x01).frame();
    // The loop point is the data's length so far, so the first write and frame are played once and
    // what is added next repeats.
    song.loopAt = song.data.size();
    song.write(0x10, 0x02).frame();
    for (bool gzip : {false, true}) {
        auto file = std::make_shared<FakeFile>();
        file->bytes = gzip ? gzipped(song.bytes()) : song.bytes();
        VgmReader reader(fakeFileCalls(file));
        reader.setLoopReplay(true);
        ASSERT_EQ(reader.open("loop.vgm"), std::nullopt);
        std::vector<InputEvent> events;
        // Two events lead in and each pass gives two, so eight events cover three passes.
        // `std::get` throws on a failure, which fails the test.
        for (int i = 0; i < 8; ++i) events.push_back(std::get<InputEvent>(reader.nextEvent()));
        EXPECT_EQ(events, (std::vector<InputEvent>{
                              writeOf(0x30, 0x01), frameMark, writeOf(0x10, 0x02), frameMark,
                              writeOf(0x10, 0x02), frameMark, writeOf(0x10, 0x02), frameMark}));
        // The third pass has given its last event, but the reader has not yet gone back for a
        // fourth, so two loops count as completed.
        EXPECT_EQ(reader.loopsCompleted(), 2u);
    }
    VgmBuilder silent;
    silent.frame();
    // The only wait comes before the loop point. A loop without a wait would repeat forever
    // without time passing, so the reader has to end it: after the second write no third may
    // follow.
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

// A data block of `size` bytes, random (deflate cannot shrink it) or zeros.
std::string dataBlock(std::size_t size, bool random) {
    // The head is seven bytes, three here and four for the length, so the result is `size` + 7
    // bytes long.
    std::string block("\x67\x66\x00", 3);
    appendLe32(block, static_cast<std::uint32_t>(size));
    // The fixed seed gives the same bytes on every run, which keeps the compressed sizes steady.
    std::mt19937 noise(7);
    for (std::size_t i = 0; i < size; ++i)
        block += random ? static_cast<char>(noise() & 0xFF) : '\0';
    return block;
}

// The next `count` events.
std::vector<InputEvent> nextEvents(VgmReader& reader, int count) {
    std::vector<InputEvent> events;
    for (int i = 0; i < count; ++i) {
        NextEventResult result = reader.nextEvent();
        if (const auto* failure = std::get_if<Failure>(&result)) {
            ADD_FAILURE() << failure->message;
            break;
        }
        events.push_back(std::get<InputEvent>(result));
    }
    return events;
}

TEST(VgmReader, ALoopAfterABigPrefixCostsWhatReadingTheLoopCosts) {
    // Random bytes keep the prefix about as long in gzip as in plain form. A reader that went back
    // to the start for each pass would read some 2 MiB more every time and break the bounds below.
    const std::string prefix = dataBlock(2 << 20, true);  // 2 MiB that do not compress
    struct Case {
        const char* name;
        std::string loop;  // after a write and a wait
    };
    const std::vector<Case> cases = {
        {"a one-sample loop", ""},
        {"a loop longer than is kept", dataBlock(VgmReader::loopKeptCapacity + 4096, false)},
    };
    for (const Case& c : cases) {
        VgmBuilder song;
        song.write(0x30, 0x01).frame().raw(prefix);
        // Set after the prefix, so the big block lies outside the loop and should be read once.
        song.loopAt = song.data.size();
        // The command 0x70 waits one sample, enough to keep the loop from counting as silent. The
        // optional block sits between the write and the wait.
        song.write(0x10, 0x02).raw(c.loop).raw(byte(0x70));
        const std::string plain = song.bytes();
        for (bool gzip : {false, true}) {
            auto file = std::make_shared<FakeFile>();
            file->bytes = gzip ? gzipped(plain) : plain;
            VgmReader reader(fakeFileCalls(file));
            reader.setLoopReplay(true);
            ASSERT_EQ(reader.open("loop.vgm"), std::nullopt);
            // The first pass and the second's first event; then three passes more.
            const InputEvent pass[] = {writeOf(0x10, 0x02), samples(1)};
            // Stopping just inside the second pass leaves the first return to the loop point out
            // of the measurement.
            EXPECT_EQ(nextEvents(reader, 5),
                      (std::vector<InputEvent>{writeOf(0x30, 0x01), frameMark, pass[0], pass[1],
                                               pass[0]}))
                << c.name << ", gzip " << gzip;
            // The six events read next run from the first event of pass two to the first event of
            // pass five. That is exactly three passes, hence the division by 3.
            const std::uint64_t firstPass = reader.bytesRead();
            EXPECT_EQ(nextEvents(reader, 6), (std::vector<InputEvent>{pass[1], pass[0], pass[1],
                                                                      pass[0], pass[1], pass[0]}))
                << c.name << ", gzip " << gzip;
            // The reader is now in its fifth pass, so it has gone back four times.
            EXPECT_EQ(reader.loopsCompleted(), 4u);
            // The loop's bytes as stored, and a block read before and after them at most; a
            // short loop is read from memory.
            const std::size_t loopStored = gzip ? gzipped(c.loop).size() : c.loop.size() + 4;
            const std::uint64_t perPass = (reader.bytesRead() - firstPass) / 3;
            if (c.loop.empty())
                EXPECT_EQ(perPass, 0u) << c.name << ", gzip " << gzip;
            else
                EXPECT_LE(perPass, loopStored + 2 * VgmReader::blockCapacity)
                    << c.name << ", gzip " << gzip;
        }
    }
}

TEST(VgmReader, AGzipOfSeveralMembersReadsAsTheirBytesOneAfterTheOther) {
    const std::string song = smallSong().bytes();
    // The cuts fall inside the header, between register and value of the second write (two 3-byte
    // commands, so data byte 5 is the value 0x5B), and before the song's last byte. A member's end
    // may thus split a header or a command.
    const std::vector<std::size_t> cuts = {10, VgmBuilder::dataStart + 5, song.size() - 1};
    for (std::size_t readSize : {std::size_t{1}, std::size_t{1} << 20}) {
        std::string members;
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
            members += gzipped(song.substr(from, cut - from));
            from = cut;
        }
        // The last member is empty: it inflates to nothing, yet it must be accepted and not taken
        // for stray bytes.
        members += gzipped(song.substr(from)) + gzipped("");
        const auto read = [readSize](const std::string& bytes) {
            auto file = std::make_shared<FakeFile>();
            file->bytes = bytes;
            file->readSize = readSize;
            return readAll(file);
        };
        const ReadOutcome outcome = read(members);
        ASSERT_FALSE(outcome.failure) << outcome.failure->message;
        EXPECT_EQ(outcome.events, smallSongEvents) << readSize;

        // What follows the last member and is no gzip member makes a bad file, as a bad CRC
        // does: gzip would warn and go on.
        for (const std::string& after : {std::string(1, '\0'), std::string(3, '\0')}) {
            // One zero byte is shorter than the two-byte mark that starts a gzip member, three are
            // longer; both must be refused. The message names the offset in the compressed file,
            // which is the length of the members before.
            const ReadOutcome trailed = read(members + after);
            ASSERT_TRUE(trailed.failure) << readSize << ", " << after.size();
            EXPECT_NE(trailed.failure->message.find(
                          "bytes after the gzip data at compressed byte " + hex(members.size())),
                      std::string::npos)
                << trailed.failure->message;
        }
    }
}

TEST(VgmReader, ABadFileEndsInOneFailureThatSaysWhatAndWhere) {
    const std::size_t start = VgmBuilder::dataStart;
    struct Case {
        // The name also steers the check: when it contains "gzip", the offset is not compared, and
        // the 0 given in those cases is only a filler.
        const char* name;
        std::string bytes;
        // A part of the message, searched for as it stands, so the rest of the wording may change.
        const char* reason;
        std::uint64_t offset;
    };
    std::vector<Case> cases;
    {
        std::string cut = VgmBuilder().frame().write(0x10, 0x20).bytes();
        cut.resize(start + 2);  // the frame and the write's command byte
        // The field at byte 4 counts from its own position, so it holds the file's size less 4.
        // Setting it anew makes the header agree with the shortened file.
        putLe32(cut, 4, static_cast<std::uint32_t>(cut.size() - 4));
        cases.push_back({"truncated command", cut, "truncated command 0x51", start + 1});
        std::string unended = VgmBuilder().frame().bytes();
        unended.resize(start + 1);
        // Here the write has its register but lacks its value, one byte further than in the case
        // above. The offset is that of the command byte, not of the missing one.
        unended += "\x51\x10";
        cases.push_back({"truncated by the file", unended, "truncated command 0x51", start + 1});
    }
    cases.push_back({"unknown command", VgmBuilder().frame().raw(byte(0x00)).bytes(),
                     "unknown command 0x00", start + 1});
    // The length bytes 00 10 00 00 are little-endian for 0x1000, or 4096. The failure is placed at
    // the block's command, at the start of the data.
    cases.push_back({"data block longer than the file",
                     VgmBuilder()
                         .raw(std::string("\x67\x66\x00", 3) + std::string("\x00\x10\x00\x00", 4))
                         .bytes(),
                     "data block of 4096 bytes runs past", start});
    {
        VgmBuilder noEnd;
        // The field is relative to byte 4, so the end it names is 0xFFFFFFFF + 4 = 0x100000003.
        // That does not fit in 32 bits; a sum that wrapped would give 3.
        noEnd.frame().fields[vgm::eofOffsetField] = 0xFFFFFFFF;
        noEnd.endCommand = false;
        cases.push_back({"end-of-file offset of 4 GB", noEnd.bytes(),
                         "before its end-of-file offset 0x100000003", start + 1});
        VgmBuilder longBlock;
        // The block claims 0xF0000000 bytes, which fits below the 4 GB end, so only the file's own
        // end can stop it. The data holds the 7-byte head and the builder's end command, taken as
        // the block's first byte: hence the offset `start` + 8.
        longBlock.raw(std::string("\x67\x66\x00", 3) + std::string("\x00\x00\x00\xF0", 4))
            .fields[vgm::eofOffsetField] = 0xFFFFFFFF;
        cases.push_back({"a data block within a 4 GB end", longBlock.bytes(),
                         "the data runs past the end of the file", start + 8});
    }
    {
        VgmBuilder tagged;
        tagged.frame().gd3 = Gd3Tag{};
        std::string lost = tagged.bytes();
        // What is kept is the header, the frame, the end command and six bytes of the tag. The tag
        // begins at `start` + 2, and that is the offset expected.
        lost.resize(start + 1 + 1 + 6);  // the tag's head cut short
        cases.push_back({"tag cut short", lost, "the GD3 tag is cut short", start + 2});
        VgmBuilder away;
        away.frame().fields[vgm::gd3OffsetField] = 0x1000;
        // The end-of-file offset is raised above the tag's, so the header does not contradict
        // itself and the real length of the file decides. The failure points at the header field,
        // as there is no byte at the tag's place.
        away.fields[vgm::eofOffsetField] = 0x2000;
        cases.push_back({"tag past the file's end", away.bytes(), "lies past the end of the file",
                         vgm::gd3OffsetField});
    }
    {
        VgmBuilder version;
        version.version = 0x200;
        // Byte 8 is where the header keeps the version.
        cases.push_back({"unknown version", version.bytes(), "unknown VGM version", 8});
    }
    // The literal is five bytes long, and the offset expected is where the file ends.
    cases.push_back({"short", "Vgm \x10", "too short for a VGM header", 5});
    const std::string song = smallSong().bytes();
    {
        std::string corrupt = gzipped(song);
        // The gzip header takes bytes 0 to 9, so byte 10 starts the deflate data. In 0xFF the two
        // type bits are both set, the value deflate reserves.
        corrupt[10] = static_cast<char>(0xFF);  // the first block of a type deflate lacks
        cases.push_back({"corrupted gzip", corrupt, "corrupted gzip data", 0});
        std::string cutGzip = gzipped(song);
        // The trailer is 8 bytes, so cutting 12 also takes the last four bytes of deflate data.
        cutGzip.resize(cutGzip.size() - 12);
        cases.push_back({"truncated gzip", cutGzip, "gzip data is cut short", 0});
        // The trailer's CRC and length of the data, which follow the VGM's end command.
        std::string badCrc = gzipped(song);
        // The trailer holds the CRC in its first four bytes and the length in its last four. Size
        // - 8 is therefore a byte of the CRC, and size - 1 below is one of the length.
        badCrc[badCrc.size() - 8] ^= 1;
        cases.push_back({"gzip CRC", badCrc, "corrupted gzip data (incorrect data check)", 0});
        std::string badLength = gzipped(song);
        badLength[badLength.size() - 1] ^= 1;
        cases.push_back(
            {"gzip length", badLength, "corrupted gzip data (incorrect length check)", 0});
        std::string secondMember = gzipped(song.substr(0, 100)) + gzipped(song.substr(100));
        // Size - 5 is the last byte of the second member's CRC. The first member stays whole, so
        // this fails only if each member's check is made.
        secondMember[secondMember.size() - 5] ^= 1;
        cases.push_back({"gzip CRC of the second member", secondMember, "incorrect data check", 0});
        std::string noTrailer = gzipped(song);
        // All of the song can be inflated here, end command included; the missing trailer alone
        // must still make the file bad.
        noTrailer.resize(noTrailer.size() - 8);
        cases.push_back({"gzip without its trailer", noTrailer, "gzip data is cut short", 0});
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

// The figure is the highest use since the process began, in kilobytes on Linux, and it never
// falls. A difference of two calls therefore shows only growth beyond the earlier peak.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A deflate stream of `blocks` MiB of zeros: one flushed MiB of zeros, repeated, then no final
// block, so that the file ends before its stream does.
std::string zeroBomb(int blocks) {
    z_stream stream{};
    // Adding 16 to the window bits asks zlib for a gzip wrapper around the stream; 15 is the 32
    // KiB window.
    deflateInit2(&stream, 9, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
    VgmBuilder head;
    head.raw(std::string("\x67\x66\x00", 3) + std::string("\x00\x00\x00\xF0", 4))
        .fields[vgm::eofOffsetField] = 0xFFFFFFFF;
    std::string header = head.bytes();
    // Keeps the VGM header and the block's 7-byte head and drops the end command, so all that
    // follows is the block's content.
    header.resize(VgmBuilder::dataStart + 7);
    std::string out(1 << 16, '\0');
    const auto put = [&](std::string_view in, int flush) {
        std::string produced;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream.avail_in = static_cast<uInt>(in.size());
        // A full output buffer may mean more is waiting, so deflate is called again until it
        // leaves room.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            produced.append(out.data(), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
        return produced;
    };
    // A full flush ends on a byte boundary and forgets the earlier data. Without it the compressed
    // zeros could refer back to the header, and copies of them could not be strung together.
    std::string file = put(header, Z_FULL_FLUSH);
    const std::string zeros(1 << 20, '\0');
    const std::string block = put(zeros, Z_FULL_FLUSH);
    deflateEnd(&stream);
    // One MiB is compressed once and its output copied, so 1024 blocks stand for 1 GiB at little
    // cost.
    for (int i = 0; i < blocks; ++i) file += block;
    return file;
}

TEST(VgmReader, AGzipThatInflatesToAGigabyteIsReadInConstantMemoryAndEndsInAFailure) {
    const std::string bomb = zeroBomb(1024);
    ASSERT_LT(bomb.size(), 4u << 20) << "the file is small";
    // Measured after the bomb is built, so building it does not count as the reader's use.
    const long before = peakKilobytes();
    const ReadOutcome outcome = readAll(bomb);
    ASSERT_TRUE(outcome.failure);
    EXPECT_NE(outcome.failure->message.find("gzip data is cut short"), std::string::npos)
        << outcome.failure->message;
    // The offset counts inflated bytes: the header, the block's head and 1024 × 1 MiB = 2^30. The
    // block claims 0xF0000000 bytes, more than that, so the reader is still inside it when the
    // file ends.
    EXPECT_EQ(outcome.failureOffset, VgmBuilder::dataStart + 7 + (1ull << 30));
    // The 32 MiB allowed include the copy of the compressed file that `readAll` makes, which is
    // under 4 MiB.
    EXPECT_LT(peakKilobytes() - before, 32 * 1024) << "kilobytes more at the peak";
}

InputEvent apuOf(std::uint8_t r, std::uint8_t v) {
    return InputEvent::write(r, v, SoundChip::Apu2a03);
}

TEST(VgmReaderNesApu, TheRegionComesFirstThenTheWritesAndEachRamBlockAsSampleMemory) {
    struct Case {
        const char* name;
        std::uint32_t ym2413Clock;
        std::uint32_t nesApuClock;
        std::uint8_t region;
        std::vector<SourceChip> chips;
    };
    const Case cases[] = {
        {"the APU alone, NTSC", 0, nesApuNtscClock, 0, {{SoundChip::Apu2a03, nesApuNtscClock}}},
        {"the APU alone, PAL", 0, nesApuPalClock, 1, {{SoundChip::Apu2a03, nesApuPalClock}}},
        {"beside the VRC7",
         vrc7Clock | vgm::vrc7ClockBit,
         nesApuNtscClock,
         0,
         {{SoundChip::Vrc7, vrc7Clock}, {SoundChip::Apu2a03, nesApuNtscClock}}},
    };
    for (const Case& c : cases) {
        VgmBuilder song;
        song.clock = c.ym2413Clock;
        song.nesApuClock = c.nesApuClock;
        song.ramBlock(0xC000, "\x11\x22");
        song.apuWrite(0x15, 0x0F).write(0x30, 0x03).wait(100);
        song.apuWrite(0x40, 0x01).apuWrite(0x80, 0x01);     // the FDS, a second APU: not played
        // The first byte, at $7FFF, is dropped and the second lands at $8000. The events expected
        // are thus 0x00 and 0x80 for the address, then 0x02 alone.
        song.ramBlock(0x7FFF, std::string("\x01\x02", 2));  // only $8000 lies in the RAM
        song.apuWrite(0x17, 0x40);
        // A RAM block becomes the low address byte to 0x22, the high one to 0x23, then each byte
        // to 0x24: $C000 gives 0x00 and 0xC0, then 0x11 and 0x22.
        std::vector<InputEvent> expected = {apuOf(0x21, c.region), apuOf(0x22, 0x00),
                                            apuOf(0x23, 0xC0),     apuOf(0x24, 0x11),
                                            apuOf(0x24, 0x22),     apuOf(0x15, 0x0F)};
        // With a YM2413 clock of zero the song has no such chip, and its write to 0x30 gives no
        // event.
        if (c.ym2413Clock != 0) expected.push_back(writeOf(0x30, 0x03));
        expected.insert(expected.end(),
                        {InputEvent::wait(100 * ticksPerVgmSample), apuOf(0x22, 0x00),
                         apuOf(0x23, 0x80), apuOf(0x24, 0x02), apuOf(0x17, 0x40), endOfInput});
        EXPECT_EQ(readAll(song.bytes()).events, expected) << c.name;
        auto file = std::make_shared<FakeFile>();
        file->bytes = song.bytes();
        VgmReader reader(fakeFileCalls(file));
        ASSERT_EQ(reader.open("song.vgm"), std::nullopt);
        EXPECT_EQ(reader.description().chips, c.chips) << c.name;
    }
}

TEST(VgmReaderNesApu, TheDmcsBytesComeFromTheRamAtTheCyclesTheConsoleBeginsThem) {
    struct Case {
        const char* name;
        ApuRegion region;
        std::uint8_t rate;    // $4010: the loop in bit 6
        // The DMC plays 16 × length + 1 bytes: 17 for a length of 1, one for 0.
        std::uint8_t length;  // $4013
    };
    const Case cases[] = {
        {"the fastest rate", ApuRegion::Ntsc, 0x0F, 1},
        {"the slowest rate, looped", ApuRegion::Ntsc, 0x40, 0},
        {"PAL, looped", ApuRegion::Pal, 0x4C, 1},
    };
    std::string sample;
    // Seventeen bytes, the longest sample among the cases. The factor is odd, so the values are
    // all different and none is zero; a byte from the wrong place would show.
    for (int i = 0; i < 17; ++i) sample += static_cast<char>(0x35 * (i + 1));
    // Hides the helper `samples` within this test, so waits are scaled by hand below.
    constexpr std::uint16_t samples = 20000;
    for (const Case& c : cases) {
        VgmBuilder song;
        song.clock = 0;
        song.nesApuClock = c.region == ApuRegion::Pal ? nesApuPalClock : nesApuNtscClock;
        song.ramBlock(0xC040, sample);
        // $4012 counts in steps of 64 bytes from $C000, so 0x01 is $C040, where the block was put.
        song.apuWrite(0x10, c.rate).apuWrite(0x12, 0x01).apuWrite(0x13, c.length);
        song.apuWrite(0x15, 0x10).wait(samples);
        // The console's side over the same writes and memory.
        const auto memory = [&sample](std::uint16_t address) -> std::uint8_t {
            // The subtraction is unsigned: an address below $C040 wraps to a huge index and reads
            // as 0, like one past the sample.
            const std::size_t at = address - 0xC040u;
            return at < sample.size() ? static_cast<std::uint8_t>(sample[at]) : 0;
        };
        // All four are at cycle 0, as the song has no wait before them.
        const std::vector<ApuWrite> cpu = {
            {0, 0x10, c.rate}, {0, 0x12, 0x01}, {0, 0x13, c.length}, {0, 0x15, 0x10}};
        const std::uint64_t end = cpuCycleAt(Ticks{samples} * ticksPerVgmSample, c.region);
        std::vector<std::pair<std::uint64_t, std::uint8_t>> expected;
        for (const ApuWrite& w : cardWrites(cpu, memory, end, c.region))
            if (w.reg == apu::dmcStartByte && w.cycle <= end)
                expected.emplace_back(w.cycle, w.value);

        std::vector<std::pair<std::uint64_t, std::uint8_t>> started;
        // Time is summed in ticks and turned into cycles only at each start, so rounding does not
        // pile up from wait to wait.
        Ticks now = 0;
        for (const InputEvent& event : readAll(song.bytes()).events) {
            if (event.kind == InputEventKind::Wait) now += event.length;
            if (event.kind == InputEventKind::Write && event.registerNumber == apu::dmcStartByte)
                started.emplace_back(cpuCycleAt(now, c.region), event.value);
        }
        // Keeps two empty lists from passing as equal: at least one whole sample must have been
        // played.
        EXPECT_GE(started.size(), c.length * 16u + 1) << c.name;
        EXPECT_EQ(started, expected) << c.name;
        // The song has a single wait of 20000 samples, which the sample bytes cut into pieces;
        // none of it may be lost or added.
        EXPECT_EQ(now, Ticks{samples} * ticksPerVgmSample) << c.name << ": the waits add up";
    }
}

}  // namespace

}  // namespace vrc7opl
