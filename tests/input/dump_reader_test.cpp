/*
 * Checks how DumpReader turns a text dump into events: a 9010 line and the 9030 line right after
 * it give one register write, and a frame line gives a wait. Most tests flatten the events into
 * one string such as "30=1F frame" and compare that, so a lost, extra or reordered event shows up
 * in the text. Byte-level cases run on an in-memory FakeFile with several read sizes, failure
 * tests script errno values into a FakeFile shared with the reader, and the last group uses real
 * files. A reader is opened first and then drained through nextEvent until it reports the end.
 */
#include "input/dump_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/dump_builder.h"
#include "support/fake_file.h"

namespace vrc7opl {

namespace {
// The reason text of a refused open, or "" when the file opened.
std::string openReason(DumpReader& reader, const std::string& name) {
    const auto failure = reader.open(name);
    return failure ? failure->message : "";
}

using namespace std::string_literals;

constexpr std::size_t kCap = RecordCutter::maxRecordLength;

// Gives each event one short word. A write becomes two upper-case hex pairs, so register 0x30 with
// value 0x1F reads "30=1F".
std::string describe(const InputEvent& event) {
    char text[16];
    switch (event.kind) {
        case InputEventKind::Wait:
            return "frame";
        case InputEventKind::Write:
            std::snprintf(text, sizeof text, "%02X=%02X", event.registerNumber, event.value);
            return text;
        case InputEventKind::TruncatedPair:
            return "truncated";
        case InputEventKind::End:
            return "end";
    }
    // Reached only by a kind outside the four above. Without a default branch, compilers can still
    // warn when a new kind is added and not handled here.
    return "?";
}

// The order matters: std::get<Failure> throws on any other alternative, so events and
// interruptions are dealt with before it.
std::string describe(const NextEventResult& result) {
    if (auto* event = std::get_if<InputEvent>(&result)) return describe(*event);
    if (isInterrupted(result)) return "interrupted";
    return "failure: " + std::get<Failure>(result).message;
}

// The events before EndOfInput, space-separated; checks that the end then stays the end.
std::string eventsOf(DumpReader& reader) {
    std::string events;
    // The bound turns a reader that never ends into a test failure instead of a hang. It must stay
    // above the largest event count in use, the 40000 events of ReadsAFileOfManyBlocks.
    for (int guard = 0; guard < 100000; ++guard) {
        NextEventResult result = reader.nextEvent();
        // An interruption counts as a failure here just like a refused read, so callers with a
        // stop check must make sure it stays false while this runs.
        if (!std::holds_alternative<InputEvent>(result)) {
            ADD_FAILURE() << "nextEvent failed";
            return events;
        }
        InputEvent event = std::get<InputEvent>(result);
        if (event.kind == InputEventKind::End) {
            EXPECT_EQ(describe(reader.nextEvent()), "end") << "the end is not final";
            return events;
        }
        events += (events.empty() ? "" : " ") + describe(event);
    }
    ADD_FAILURE() << "no EndOfInput";
    return events;
}

// Builds a new file and a new reader for each call, so no state passes from one read size to the
// next. readSize sets how many bytes one read of the fake hands over.
std::string eventsOf(const std::string& bytes, std::size_t readSize) {
    auto file = std::make_shared<FakeFile>();
    file->bytes = bytes;
    file->readSize = readSize;
    DumpReader reader(fakeFileCalls(file));
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
    // compile in a function that returns a string.
    EXPECT_EQ(openReason(reader, "tune.txt"), "");
    return eventsOf(reader);
}

struct BytesCase {
    const char* behaviour;
    // A std::string rather than a char pointer, so that cases written with the s suffix can hold
    // NUL bytes; a plain literal would be cut at its first NUL.
    std::string bytes;
    const char* events;
};

// Every case is read whole and in pieces, so that a line end or a quote split across block
// reads is cut the same way.
void expectEvents(const std::vector<BytesCase>& cases) {
    for (const BytesCase& c : cases) {
        for (std::size_t readSize : {DumpReader::blockCapacity, std::size_t{1}, std::size_t{2},
                                     std::size_t{3}, std::size_t{7}}) {
            EXPECT_EQ(eventsOf(c.bytes, readSize), c.events)
                << c.behaviour << " (reads of " << readSize << " bytes)";
        }
    }
}

// The separators differ on purpose within the dump, a colon and a space in some lines and two
// spaces in others. The last 9010 line has no partner before the input ends and so comes out as
// "truncated".
TEST(DumpReader, ReadsTheExampleDump) {
    const std::string dump =
        "9010: 30\r\n9030: 1F\r\n9010  10\r\n9030  AC\r\nframe\r\n"
        "9010: 20\r\n9030: 1a\r\nframe\r\n9010: 11\r\n";
    // The lower-case a decodes as a hex digit.
    expectEvents({{"example", dump, "30=1F 10=AC frame 20=1A frame truncated"}});
}

// 0x1A acts as an end mark wherever it stands, even inside quotes, and a record it cuts short
// still counts. The literals are split after \x1A because a hex escape takes every hex digit that
// follows: "\x1Af" would be read as one longer escape.
TEST(DumpReader, EndOfInput) {
    expectEvents({
        {"empty file", "", ""},
        {"0x1A first",
         "\x1A"
         "frame\r\n",
         ""},
        {"only blanks", "   ", ""},
        {"no final line end", "frame", "frame"},
        {"0x1A mid-file ends the input",
         "frame\r\n\x1A"
         "frame\r\n",
         "frame"},
        {"a record cut off by 0x1A keeps the bytes before it",
         "frame\x1A"
         "x",
         "frame"},
        {"0x1A inside a quoted record", "\"frame\x1A\"x", "frame"},
        {"an unclosed quote runs to the end", "\"frame", "frame"},
    });
}

// A record must equal "frame" exactly once its blanks are trimmed. Spaces and tabs go at the
// front, but only spaces at the back, so "frame\t" is skipped. Quoted text keeps its blanks, and
// what follows the closing quote on the line is dropped unless the record ended there.
TEST(DumpReader, FrameLines) {
    expectEvents({
        {"trailing spaces", "frame   \r\n", "frame"},
        {"leading spaces and tabs", "  \t frame\r\n", "frame"},
        {"trailing tab stays in the text", "frame\t\r\n", ""},
        {"case matters", "Frame\r\nFRAME\r\n", ""},
        {"two records on one line", "frame,frame\r\n", "frame frame"},
        {"NUL bytes are dropped", "fr\0am\0e\r\n"s, "frame"},
        {"quoted", "\"frame\"\r\n", "frame"},
        {"quoted text is not trimmed", "\" frame\"\r\n\"frame \"\r\n", ""},
        {"quote after leading blanks, tail dropped", "\t\"frame\" and more\r\n", "frame"},
        {"quote after leading blanks, unclosed", " \t\"frame\r\n", "frame"},
        {"spaces and a comma after the closing quote", "\"frame\"  ,frame\r\n", "frame frame"},
        {"a record right after the closing quote", "\"frame\"frame\r\n", "frame frame"},
    });
}

// An empty record is invisible alone but shows between the two halves of a pair, which is how
// these cases tell one line end from two. In the quoted case the line end and comma count as
// columns: the text is 9010 , CR LF 3 F, so byte 7 is LF, which decodes as 0, and byte 8 is 3,
// giving 03; the F is byte 9 and ignored.
TEST(DumpReader, LineEnds) {
    expectEvents({
        {"LF ends a record", "frame\n9010: 30\n9030: 1F\n", "frame 30=1F"},
        {"CR alone ends a record", "frame\r9010: 30\r9030: 1F\r", "frame 30=1F"},
        {"CR LF is one line end", "9010: 30\r\n9030: 1F\r\n", "30=1F"},
        {"LF after a closing quote", "\"9010: 30\"\n9030: 1F\n", "30=1F"},
        {"CR LF after a closing quote", "\"9010: 30\"  \r\n9030: 1F\r\n", "30=1F"},
        // An empty record in between breaks the pair.
        {"CR CR LF holds an empty record", "9010: 30\r\r\n9030: 1F\r\n", ""},
        {"LF CR is two line ends", "9010: 30\n\r9030: 1F\n", ""},
        {"an empty LF line", "9010: 30\n\n9030: 1F\n", ""},
        {"a quoted record keeps line ends and commas", "\"9010,\r\n3F\"\r\n9030: 1F\r\n", "03=1F"},
        {"blank, empty and NUL lines are skipped", "\r\n   \r\n\0\0\0\r\n\t\r\nframe\r\n"s,
         "frame"},
        {"LF then 0x1A", "frame\n\x1A", "frame"},
    });
}

// The value sits in bytes 7 and 8 of the record, counted from 1. In "9010:30" byte 7 is the final
// 0 and byte 8 is absent, so the lone digit is doubled to 00, as 3 becomes 33. The literal with
// the NUL is split because "\030" would be read as a single octal escape.
TEST(DumpReader, ValueFields) {
    expectEvents({
        {"one separator byte: byte 7 alone", "9010:30\r\n9030: 1F\r\n", "00=1F"},
        {"a one-byte field doubles", "9010: 3\r\n9030: F\r\n", "33=FF"},
        {"no field", "9010\r\n9030\r\n", "00=00"},
        {"eight bytes without separator", "90100030\r\n90300045\r\n", "30=45"},
        {"bytes 5 and 6 are never looked at",
         "9010\x01\xFF"
         "30\r\n9030\t\t1F\r\n",
         "30=1F"},
        {"columns count from the first non-blank", "   9010: 30\r\n\t9030: 1F\r\n", "30=1F"},
        {"bytes after byte 8 are ignored", "9010: 30junk\r\n9030: 1F 2E\r\n", "30=1F"},
        {"lower-case digits", "9010: ab\r\n9030: 1f\r\n", "AB=1F"},
        {"NULs do not count as columns",
         "9010: \0"
         "30\r\n9030: 1F\r\n"s,
         "30=1F"},
    });
}

// The record after an address line is used up whatever it is. With 9010: 30, 9010: 31, 9030: 1F
// the second address line fills the data line's place and is lost with the first, which leaves the
// data line alone and skipped. Only the end of the input, not a wrong partner, gives "truncated".
TEST(DumpReader, Pairing) {
    expectEvents({
        {"comma-joined pair", "9010: 30,9030: 1F\r\n", "30=1F"},
        {"quoted pair", "\"9010: 30\",\"9030: 1F\"\r\n", "30=1F"},
        {"last record an address line", "frame\r\n9010: 11\r\n", "frame truncated"},
        {"address line then blanks only", "9010: 11\r\n   ", "truncated"},
        {"address line then 0x1A",
         "9010: 11\r\n\x1A"
         "9030: 22\r\n",
         "truncated"},
        {"a frame line in the data line's place is lost", "9010: 30\r\nframe\r\nframe\r\n",
         "frame"},
        {"two address lines then a data line", "9010: 30\r\n9010: 31\r\n9030: 1F\r\n", ""},
        {"a data line alone", "9030: 1F\r\nframe\r\n", "frame"},
        {"a skipped record breaks the pair", "9010: 30\r\n; note\r\n9030: 1F\r\n", ""},
        {"an empty record breaks the pair", "9010: 30,,9030: 1F\r\n", ""},
    });
}

TEST(DumpReader, LongRecordsKeepTheirFirstBytes) {
    // Puts an x on either side of the cap. "frame" plus kCap - 5 spaces fills the record, so the x
    // is byte kCap + 1 and is dropped, and trimming leaves "frame". With one space less the x is
    // byte kCap, is kept, and spoils the match.
    std::string pad(kCap, ' ');
    expectEvents({
        {"a long address line pairs", "9010: 30" + std::string(40000, 'x') + "\r\n9030: 1F\r\n",
         "30=1F"},
        {"the byte after the cap is dropped", "frame" + pad.substr(5) + "x\r\n", "frame"},
        {"the last byte within the cap is kept", "frame" + pad.substr(6) + "x\r\n", ""},
        {"leading blanks do not count", std::string(40000, '\t') + "frame\r\n", "frame"},
        {"a long quoted record drops up to its closing quote",
         "\"9010: 30" + std::string(40000, 'y') + ",\r\nframe\r\n\"\r\n9030: 1F\r\n", "30=1F"},
    });
}

// Runs `work` in a child process and returns what it returned and how far the child's peak
// resident size grew while it ran: the test binary's own peak, left by earlier tests, would
// hide the growth.
struct ChildRun {
    std::string result;
    // Stays -1 when the child delivers no report, which keeps a crashed child apart from one whose
    // peak did not grow.
    long peakGrowthKilobytes = -1;
};

// Passes the outcome back through a pipe as "<growth> <result>". A gtest failure raised inside
// `work` would be lost with the child process, so `work` has to put everything worth checking into
// its returned string.
ChildRun runInChild(const std::function<std::string()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        const std::string result = work();
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is a high-water mark in kilobytes on Linux, so the difference shows only
        // growth beyond the peak the child had at the start.
        const long growth = after.ru_maxrss - before.ru_maxrss;
        const std::string report = std::to_string(growth) + " " + result;
        (void)!::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // The parent drains the pipe before it waits for the child, since a child blocked on a full
    // pipe would never exit. The read loop ends only because the parent has closed its own copy of
    // the write end.
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    ::waitpid(pid, nullptr, 0);
    ChildRun run;
    // Splits at the first space only: the number holds none, while the result may hold several.
    const std::size_t space = report.find(' ');
    if (space == std::string::npos) return run;
    run.peakGrowthKilobytes = std::stol(report.substr(0, space));
    run.result = report.substr(space + 1);
    return run;
}

// The dump comes from a position counter instead of a FakeFile, so the input takes up no memory
// that would count towards the child's peak.
TEST(DumpReader, AnEndlessRecordNeedsNoMoreMemory) {
    // 256 MB without a line end, served piecewise: the reader must not hold it.
    constexpr std::uint64_t kFill = 256ull << 20;
    const std::string tail = "\r\nframe\r\n";
    const ChildRun run = runInChild([&] {
        std::uint64_t position = 0;
        FileCalls calls;
        // The descriptor is a mere token: all three calls are replaced, so no real file is
        // touched.
        calls.openReadOnly = [](const char*) { return 3; };
        calls.close = [](int) { return 0; };
        calls.read = [&position, &tail](int, void* buffer, size_t size) -> ssize_t {
            auto* out = static_cast<char*>(buffer);
            std::size_t count = 0;
            if (position < kFill) {
                // Clamped so that a read never crosses from the filler into the tail; the tail
                // starts with the next read.
                count = static_cast<std::size_t>(std::min<std::uint64_t>(size, kFill - position));
                std::memset(out, 'x', count);
            } else {
                // Once the tail is used up, `at` equals its size, the count becomes 0, and the
                // reader sees the end of the file.
                const auto at = static_cast<std::size_t>(position - kFill);
                count = std::min(size, tail.size() - at);
                std::memcpy(out, tail.data() + at, count);
            }
            position += count;
            return static_cast<ssize_t>(count);
        };
        DumpReader reader(calls);
        // Starts with the refusal text, so a failed open would appear at the front of the result
        // and break the comparison.
        std::string events = openReason(reader, "endless");
        for (NextEventResult next = reader.nextEvent(); describe(next) != "end";
             next = reader.nextEvent()) {
            events += describe(next) + " ";
            // A failure or interruption is written into the result and ends the loop, which could
            // otherwise go round forever.
            if (!std::holds_alternative<InputEvent>(next)) break;
        }
        return events + std::to_string(reader.bytesRead());
    });
    // The filler is 268435456 bytes and the tail 9, so the expected text is "frame 268435465". The
    // count proves that the whole record was read and not given up at the cap.
    EXPECT_EQ(run.result, "frame " + std::to_string(kFill + tail.size()));
    EXPECT_GE(run.peakGrowthKilobytes, 0) << "the child reported nothing";
    // 32 MB is an eighth of the filler: room for ordinary allocations, but far too little for a
    // reader that keeps the record.
    EXPECT_LT(run.peakGrowthKilobytes, 32 * 1024);
}

class DumpReaderFailure : public testing::Test {
  protected:
    // Must be declared before `reader`, whose initialiser uses it. Tests keep changing this object
    // after the reader is built, and the reader's calls see the changes.
    std::shared_ptr<FakeFile> file = std::make_shared<FakeFile>();
    DumpReader reader{fakeFileCalls(file)};
};

TEST_F(DumpReaderFailure, OpenReportsTheCauseOfTheRefusal) {
    struct Case {
        const char* name;
        int error;
        bool directoriesExist;
        const char* reason;
        // Null means that the reader must not ask about a directory at all.
        const char* directoryAsked;
    };
    // ENOENT alone does not tell a missing file from a missing directory, so for a name with a
    // directory part the reader asks whether "songs" exists. ENOTDIR already settles the matter,
    // and a bare name has no directory to ask about.
    const Case cases[] = {
        {"tune.txt", ENOENT, true, "File not found", nullptr},
        {"songs/tune.txt", ENOENT, true, "File not found", "songs"},
        {"songs/tune.txt", ENOENT, false, "Path not found", "songs"},
        {"songs/tune.txt", ENOTDIR, true, "Path not found", nullptr},
        {"tune.txt", EISDIR, true, "Path/File access error", nullptr},
        {"tune.txt", EACCES, true, "Path/File access error", nullptr},
        {"tune.txt", ETXTBSY, true, "Permission denied", nullptr},
        {"tune.txt", ENAMETOOLONG, true, "Bad file name", nullptr},
        {"tune.txt", EMFILE, true, "File not found", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::strerror(c.error));
        file->openErrno = c.error;
        file->directoriesExist = c.directoriesExist;
        file->directoriesAsked.clear();
        EXPECT_EQ(openReason(reader, c.name), c.reason);
        EXPECT_EQ(file->directoriesAsked, c.directoryAsked
                                              ? std::vector<std::string>{c.directoryAsked}
                                              : std::vector<std::string>{});
        // A refused open leaves the reader at the end of input, not in a failed state.
        EXPECT_EQ(describe(reader.nextEvent()), "end");
    }
    EXPECT_EQ(file->readCalls, 0);
    EXPECT_EQ(file->closeCalls, 0);
}

TEST_F(DumpReaderFailure, TheNameIsOpenedAsGiven) {
    EXPECT_EQ(openReason(reader, "Songs/Tune Mixed+Case[1].txt"), "");
    // The explicit length 9 keeps the NUL inside the name; as a C string it would shrink to "tune"
    // and could open another file. The name is refused before the open call, so it is missing from
    // openedNames, yet the earlier file is closed all the same.
    EXPECT_EQ(openReason(reader, std::string("tune\0.txt", 9)), "Bad file name");
    EXPECT_EQ(file->openedNames, std::vector<std::string>{"Songs/Tune Mixed+Case[1].txt"});
    EXPECT_EQ(file->closeCalls, 1) << "opening again closes the first file";
}

TEST_F(DumpReaderFailure, RefusedBlockReadsFailNextEvent) {
    struct Case {
        int error;
        const char* reason;
    };
    for (const Case& c :
         {Case{EIO, "Path/File access error"}, Case{EISDIR, "Path/File access error"},
          Case{EAGAIN, "Permission denied"}, Case{EBUSY, "Permission denied"}}) {
        SCOPED_TRACE(std::strerror(c.error));
        file->bytes = "frame\r\nframe\r\n";
        // Seven bytes are exactly "frame\r\n", so the first read yields one whole record and the
        // second event needs the read that fails.
        file->readSize = 7;
        // The fake serves every case in turn, so its position and call count go back to 0 before
        // the next open.
        file->position = 0;
        file->readCalls = 0;
        // Pairs the number of a read, counted from 0, with the errno it fails with.
        file->readErrnos = {{1, c.error}};
        ASSERT_EQ(openReason(reader, "tune.txt"), "");
        EXPECT_EQ(describe(reader.nextEvent()), "frame");
        EXPECT_EQ(describe(reader.nextEvent()), "failure: "s + c.reason);
    }
}

TEST_F(DumpReaderFailure, AnInterruptedReadIsRetried) {
    file->bytes = "9010: 30\r\n9030: 1F\r\n";
    file->readSize = 4;
    // Covers an interruption before any data, and two in a row in the middle of a record.
    file->readErrnos = {{0, EINTR}, {2, EINTR}, {3, EINTR}};
    ASSERT_EQ(openReason(reader, "tune.txt"), "");
    EXPECT_EQ(eventsOf(reader), "30=1F");
}

TEST_F(DumpReaderFailure, TheStopCheckInterruptsALongSkipAndReadingResumes) {
    // Nothing but skipped records: without the stop check no event would return for long.
    for (int i = 0; i < 10000; ++i) file->bytes += "9030: 00\r\n";
    file->bytes += "9010: 30\r\n9030: 1F\r\n";
    file->readSize = 512;
    int checks = 0;
    bool stop = false;
    reader.setStopCheck([&] {
        ++checks;
        // True once at the 50th check, so the first interruption comes from a single answer, and
        // after that only while `stop` is set.
        return stop || checks == 50;
    });
    ASSERT_EQ(openReason(reader, "tune.txt"), "");
    EXPECT_EQ(describe(reader.nextEvent()), "interrupted");
    // The check runs before each read, so the 50th check comes after 49 reads. Those brought 25088
    // bytes, which at 10 bytes a line stops after "9030: 00" and before its line end.
    EXPECT_EQ(file->readCalls, 49);
    EXPECT_EQ(reader.bytesRead(), 49u * 512);
    stop = true;
    EXPECT_EQ(describe(reader.nextEvent()), "interrupted");
    EXPECT_EQ(file->readCalls, 49) << "no read once the check says stop";
    stop = false;
    EXPECT_EQ(eventsOf(reader), "30=1F") << "nothing lost across the interruptions";
    EXPECT_EQ(reader.bytesRead(), file->bytes.size());
}

TEST_F(DumpReaderFailure, TheStopCheckAlsoAnswersAnInterruptedRead) {
    file->bytes = "frame\r\n";
    file->readErrnos = {{0, EINTR}};
    int checks = 0;
    // The first check comes before the read and lets it go ahead; the second follows the EINTR and
    // says stop, so the reader returns instead of trying again.
    reader.setStopCheck([&] { return ++checks == 2; });
    ASSERT_EQ(openReason(reader, "tune.txt"), "");
    EXPECT_EQ(describe(reader.nextEvent()), "interrupted");
}

TEST_F(DumpReaderFailure, NothingIsReadAfterA1A) {
    file->bytes = "frame\x1A" + std::string(200000, 'x');
    file->readSize = 1000;
    ASSERT_EQ(openReason(reader, "tune.txt"), "");
    EXPECT_EQ(eventsOf(reader), "frame");
    // One read of 1000 bytes already holds the 0x1A. The count stays at 1 although eventsOf asks
    // for one more event after the end.
    EXPECT_EQ(file->readCalls, 1);
    // Closing twice must reach the file once, since a repeated close could hit a descriptor number
    // that has been reused.
    reader.close();
    reader.close();
    EXPECT_EQ(file->closeCalls, 1);
}

// The real file system, through systemFileCalls.
class DumpReaderFiles : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        // SetUp also clears the directory, in case a run with the same id left it behind.
        directory = std::filesystem::path(testing::TempDir()) /
                    ("dump_reader_test_" + std::to_string(::getpid()));
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = (directory / name).string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path directory;
    DumpReader reader;
};

TEST_F(DumpReaderFiles, ReadsAFileOfManyBlocks) {
    std::string expected;
    DumpBuilder dump;
    for (int i = 0; i < 20000; ++i) {
        // Both numbers wrap at 256: for i = 300 the register is 44 and the value 2100 % 256 = 52,
        // so the expected text is "2C=34 frame".
        dump.write(i % 256, (i * 7) % 256).frames(1);
        char line[32];
        std::snprintf(line, sizeof line, "%02X=%02X frame", i % 256, (i * 7) % 256);
        expected += (expected.empty() ? "" : " ") + std::string(line);
    }
    const std::string& bytes = dump.text();
    // Without several blocks of data the test would not exercise the refilling of the buffer.
    ASSERT_GT(bytes.size(), 3 * DumpReader::blockCapacity);
    std::string path = write("tune.txt", bytes);
    ASSERT_EQ(openReason(reader, path), "");
    EXPECT_EQ(eventsOf(reader), expected);
    EXPECT_EQ(reader.bytesRead(), bytes.size());
    reader.close();
}

TEST_F(DumpReaderFiles, RefusedOpens) {
    std::string file = write("tune.txt", "frame\r\n");
    // A path through a regular file counts as a missing path. A directory is refused by open
    // itself, not by the first read, although POSIX allows opening one read-only. The
    // 300-character name exceeds the usual limit of 255 bytes for one path component.
    const std::pair<std::string, const char*> cases[] = {
        {(directory / "missing.txt").string(), "File not found"},
        {(directory / "missing" / "tune.txt").string(), "Path not found"},
        {file + "/tune.txt", "Path not found"},
        {directory.string(), "Path/File access error"},
        {(directory / std::string(300, 'n')).string(), "Bad file name"},
        {"", "File not found"},
    };
    for (const auto& [name, reason] : cases) EXPECT_EQ(openReason(reader, name), reason) << name;
    EXPECT_FALSE(std::filesystem::exists(directory / "missing.txt")) << "open created a file";
}

TEST_F(DumpReaderFiles, OpensAReadOnlyFileWithoutChangingIt) {
    std::string path = write("tune.txt", "frame\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Taken after the write and the chmod, so that only the reader could still change it.
    auto before = std::filesystem::last_write_time(path);
    ASSERT_EQ(openReason(reader, path), "");
    EXPECT_EQ(eventsOf(reader), "frame");
    reader.close();
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    EXPECT_EQ(std::filesystem::file_size(path), 7u);
}
}  // namespace

}  // namespace vrc7opl
