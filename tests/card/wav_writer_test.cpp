#include "card/wav_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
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
            WavWriter::create((dir / "file.wav").string(), 48000));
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
