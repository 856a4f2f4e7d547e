#include "card/wav_writer.h"

#include <gtest/gtest.h>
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
