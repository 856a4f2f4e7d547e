// gzip compression: what comes out inflates back to what went in, however it is fed.
#include "formats/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

namespace vrc7opl {

namespace {
using Bytes = std::vector<std::uint8_t>;

// Inflates a whole gzip file; fails the test when it is not one.
Bytes gunzip(const Bytes& gzip) {
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, 16 + 15), Z_OK);
    stream.next_in = const_cast<Bytef*>(gzip.data());
    stream.avail_in = static_cast<uInt>(gzip.size());
    Bytes out;
    int status = Z_OK;
    while (status == Z_OK) {
        std::uint8_t block[4096];
        stream.next_out = block;
        stream.avail_out = sizeof block;
        status = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), block, block + (sizeof block - stream.avail_out));
    }
    EXPECT_EQ(status, Z_STREAM_END) << "a whole gzip stream";
    EXPECT_EQ(stream.avail_in, 0u) << "nothing after it";
    inflateEnd(&stream);
    return out;
}

// Bytes that hardly compress, so that the output outgrows any one buffer.
Bytes noise(std::size_t size) {
    Bytes bytes(size);
    std::uint32_t seed = 7;
    for (auto& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

TEST(Gzip, InflatesBackToTheInputWholeOrFedInPieces) {
    const Bytes inputs[] = {{}, {'V', 'g', 'm', ' '}, Bytes(300000, 0x62), noise(300000)};
    for (const Bytes& input : inputs) {
        const Bytes whole = gzipBytes(input);
        ASSERT_GE(whole.size(), 18u) << "header and trailer";
        EXPECT_EQ(whole[0], 0x1F);
        EXPECT_EQ(whole[1], 0x8B);
        EXPECT_EQ(gunzip(whole), input) << input.size();

        GzipCompressor compressor;
        Bytes pieces;
        const std::span<const std::uint8_t> all(input);
        for (std::size_t at = 0; at < all.size(); at += 777)
            compressor.add(all.subspan(at, std::min<std::size_t>(777, all.size() - at)), pieces);
        compressor.finish(pieces);
        EXPECT_EQ(pieces, whole) << "the pieces change no byte of the output";
    }
    EXPECT_LT(gzipBytes(Bytes(300000, 0x62)).size(), 1000u) << "repeats do compress";
    EXPECT_EQ(gunzip(gzipBytes(noise(1000), 1)), noise(1000)) << "a faster level";
}
}  // namespace

}  // namespace vrc7opl
