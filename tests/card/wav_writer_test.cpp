#include "card/wav_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/player_process_runner.h"

namespace vrc7opl {

namespace {

// What a pipe received, once the writer is done with it.
std::string drained(int fd) {
    std::string bytes;
    char block[4096];
    for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;)
        bytes.append(block, static_cast<std::size_t>(got));
    return bytes;
}

TEST(WavStream, AKnownLengthGivesTheHeaderOfTheSameFileWrittenWhole) {
    e2e::TempDir dir;
    const std::vector<std::int16_t> tone = [] {
        std::vector<std::int16_t> samples(2 * 3000);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>((i * 37) % 2000 - 1000);
        return samples;
    }();
    constexpr std::int64_t length = 2500;
    {
        auto file = std::get<std::unique_ptr<WavWriter>>(
            WavWriter::create((dir / "file.wav").string(), 48000, length));
        file->setLength(length);
        file->writeNative(tone.data(), tone.size() / 2);
        ASSERT_EQ(file->finish(), std::nullopt);
    }
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    {
        auto stream =
            std::get<std::unique_ptr<WavWriter>>(WavWriter::createStream(pipe[1], 48000, length));
        stream->setLength(length);
        stream->writeNative(tone.data(), tone.size() / 2);
        ASSERT_EQ(stream->finish(), std::nullopt);
    }
    ::close(pipe[1]);
    const std::string streamed = drained(pipe[0]);
    ::close(pipe[0]);
    EXPECT_EQ(streamed.size(), 44u + 4 * length);
    EXPECT_TRUE(streamed == e2e::readFile(dir / "file.wav")) << "the bytes differ";
}

std::uint32_t le32At(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// A disk that fills part-way: the file size limit refuses the writes past 60,001 bytes (not a
// whole frame), in a child, so that the limit ends with it.
TEST(WavFile, AFullDiskLeavesAValidFileOfTheWholeFramesItHolds) {
    e2e::TempDir dir;
    const std::string path = (dir / "full.wav").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{60001, 60001};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto created = WavWriter::create(path, 48000);
        if (!std::holds_alternative<std::unique_ptr<WavWriter>>(created)) ::_exit(3);
        WavWriter& file = *std::get<std::unique_ptr<WavWriter>>(created);
        file.setShownName("full.wav");
        std::vector<std::int16_t> tone(2 * 1000);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<std::int16_t>((i * 91) % 3000 - 1500);
        for (int block = 0; block < 40; ++block) file.writeNative(tone.data(), tone.size() / 2);
        const auto failure = file.finish();
        const bool named = failure && failure->message.rfind("writing 'full.wav' failed: ", 0) == 0;
        ::_exit(named ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure is not reported, or names no file";

    const std::string bytes = e2e::readFile(path);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_LE(bytes.size(), 60001u);
    EXPECT_EQ(le32At(bytes, 4), bytes.size() - 8) << "the RIFF size";
    const std::size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    const std::size_t held = bytes.size() - (data + 8);
    EXPECT_EQ(le32At(bytes, data + 4), held) << "the data size";
    EXPECT_EQ(held % 4, 0u) << "whole frames only";
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(held / 4));
    sf_close(file);
}

// A file seen through libsndfile's virtual I/O: the first 4 KiB are kept (the header lives
// there), the rest only counted and read as zeros, so that a file past 4 GiB needs no disk.
struct HeaderSink {
    static constexpr sf_count_t kept = 4096;
    std::vector<std::uint8_t> head = std::vector<std::uint8_t>(kept);
    sf_count_t position = 0;
    sf_count_t length = 0;

    static HeaderSink& of(void* user) { return *static_cast<HeaderSink*>(user); }
    static SF_VIRTUAL_IO calls() {
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void* user) { return of(user).length; };
        io.seek = [](sf_count_t offset, int whence, void* user) {
            HeaderSink& sink = of(user);
            const sf_count_t from = whence == SEEK_SET   ? 0
                                    : whence == SEEK_CUR ? sink.position
                                                         : sink.length;
            return sink.position = from + offset;
        };
        io.read = [](void* out, sf_count_t count, void* user) {
            HeaderSink& sink = of(user);
            const sf_count_t n =
                std::max<sf_count_t>(0, std::min(count, sink.length - sink.position));
            auto* bytes = static_cast<std::uint8_t*>(out);
            for (sf_count_t i = 0; i < n; ++i) {
                const sf_count_t at = sink.position + i;
                bytes[i] = at < kept ? sink.head[static_cast<std::size_t>(at)] : 0;
            }
            sink.position += n;
            return n;
        };
        io.write = [](const void* in, sf_count_t count, void* user) {
            HeaderSink& sink = of(user);
            const auto* bytes = static_cast<const std::uint8_t*>(in);
            for (sf_count_t i = 0; i < count && sink.position + i < kept; ++i)
                sink.head[static_cast<std::size_t>(sink.position + i)] = bytes[i];
            sink.position += count;
            sink.length = std::max(sink.length, sink.position);
            return count;
        };
        io.tell = [](void* user) { return of(user).position; };
        return io;
    }

    // The file that `header` starts, followed by `frames` frames of silence.
    static HeaderSink holding(const std::vector<std::uint8_t>& header, std::int64_t frames) {
        HeaderSink sink;
        std::copy(header.begin(), header.end(), sink.head.begin());
        sink.length = static_cast<sf_count_t>(header.size()) + 4 * frames;
        return sink;
    }
    // libsndfile's own plain WAV of `frames` frames of silence.
    void writeWithLibsndfile(std::int64_t frames) {
        SF_VIRTUAL_IO io = calls();
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, this);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        const std::vector<short> block(2 * static_cast<std::size_t>(frames));
        ASSERT_EQ(sf_writef_short(file, block.data(), frames), frames);
        sf_close(file);
    }
    // What libsndfile reads of the file: its format and frames.
    std::pair<int, sf_count_t> readWithLibsndfile() {
        SF_VIRTUAL_IO io = calls();
        SF_INFO info{};
        position = 0;
        SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, this);
        if (!file) return {0, -1};
        sf_close(file);
        return {info.format, info.frames};
    }
    std::uint32_t le32(std::size_t at) const {
        return head[at] | head[at + 1] << 8 | head[at + 2] << 16 |
               static_cast<std::uint32_t>(head[at + 3]) << 24;
    }
    std::uint64_t le64(std::size_t at) const {
        return le32(at) | static_cast<std::uint64_t>(le32(at + 4)) << 32;
    }
    std::string text(std::size_t at) const {
        return std::string(head.begin() + static_cast<std::ptrdiff_t>(at),
                           head.begin() + static_cast<std::ptrdiff_t>(at + 4));
    }
};

// A WAV's sizes are 32 bits: a file whose data pass 4 GiB is an RF64, whose ds64 chunk holds
// the 64-bit sizes where the shorter file kept a JUNK chunk, and libsndfile reads both whole.
TEST(WavFile, DataPast4GiBMakeAnRf64InTheRoomKeptForIt) {
    // 6.48 h at 48 kHz: 4.48 GB of samples.
    const std::int64_t long_ = static_cast<std::int64_t>(6.48 * 3600 * 48000);
    const std::uint64_t data = static_cast<std::uint64_t>(long_) * 4;
    ASSERT_GT(data, 0xFFFFFFFFull);
    ASSERT_EQ(wavLayoutFor(static_cast<std::uint64_t>(long_)), WavLayout::Rf64Ready);
    HeaderSink rf64 = HeaderSink::holding(wavFileHeader(WavLayout::Rf64Ready, 48000, long_), long_);
    EXPECT_EQ(rf64.text(0), "RF64");
    EXPECT_EQ(rf64.le32(4), 0xFFFFFFFFu);
    EXPECT_EQ(rf64.text(8), "WAVE");
    ASSERT_EQ(rf64.text(12), "ds64");
    EXPECT_EQ(rf64.le64(20), static_cast<std::uint64_t>(rf64.length) - 8);  // the RF64 size
    EXPECT_EQ(rf64.le64(28), data);                                         // the data's size
    EXPECT_EQ(rf64.le64(36), static_cast<std::uint64_t>(long_));            // the frames
    EXPECT_EQ(rf64.le32(76), 0xFFFFFFFFu);  // the data chunk's own size, in the ds64
    EXPECT_EQ(rf64.readWithLibsndfile(),
              std::make_pair(SF_FORMAT_RF64 | SF_FORMAT_PCM_16, static_cast<sf_count_t>(long_)));

    // The same room, short: a RIFF with a JUNK chunk that every WAV reader skips.
    HeaderSink ready =
        HeaderSink::holding(wavFileHeader(WavLayout::Rf64Ready, 48000, 48000), 48000);
    EXPECT_EQ(ready.text(0), "RIFF");
    EXPECT_EQ(ready.le32(4), static_cast<std::uint32_t>(ready.length) - 8);
    EXPECT_EQ(ready.text(12), "JUNK");
    EXPECT_EQ(ready.readWithLibsndfile(),
              std::make_pair(SF_FORMAT_WAV | SF_FORMAT_PCM_16, sf_count_t{48000}));
}

// Short and known ahead: byte for byte the header libsndfile writes for a plain WAV.
TEST(WavFile, AShortFileKnownAheadHasThePlainHeader) {
    ASSERT_EQ(wavLayoutFor(48000), WavLayout::Plain);
    EXPECT_EQ(wavLayoutFor(std::nullopt), WavLayout::Rf64Ready);
    HeaderSink theirs;
    theirs.writeWithLibsndfile(48000);
    const auto ours = wavFileHeader(WavLayout::Plain, 48000, 48000);
    EXPECT_EQ(theirs.length, 44 + 48000 * 4);
    ASSERT_EQ(ours.size(), 44u);
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), theirs.head.begin()));
    const auto streamed = wavHeader(48000, 48000);
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), streamed.begin()));
}

TEST(WavStream, AnUnknownLengthHasTheStreamingSizes) {
    const auto header = wavHeader(44100, std::nullopt);
    const std::array<std::uint8_t, 4> unknown{0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(std::equal(unknown.begin(), unknown.end(), header.begin() + 4));
    EXPECT_TRUE(std::equal(unknown.begin(), unknown.end(), header.begin() + 40));
    EXPECT_EQ(header[24] | header[25] << 8 | header[26] << 16, 44100);
    // Too long for the 32-bit sizes: a stream of unknown length too.
    EXPECT_EQ(wavHeader(44100, std::int64_t{1} << 31), header);
}

}  // namespace

}  // namespace vrc7opl
