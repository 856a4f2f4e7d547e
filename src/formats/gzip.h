#pragma once

// gzip compression of bytes, as zlib's deflate writes it inside the gzip wrapper (the same
// bytes as zlib's own gzip files at the same level). Pure code over bytes; no I/O.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vrc7opl {

// The first two bytes of every gzip member.
inline constexpr std::string_view gzipMagic{"\x1F\x8B", 2};

// One gzip stream, fed in pieces of any size.
class GzipCompressor {
  public:
    static constexpr int bestLevel = 9;
    // Throws std::bad_alloc when zlib cannot have its memory.
    explicit GzipCompressor(int level = bestLevel);
    ~GzipCompressor();
    GzipCompressor(const GzipCompressor&) = delete;
    GzipCompressor& operator=(const GzipCompressor&) = delete;

    // Compresses `in`; appends to `out` what is ready of the stream so far.
    void add(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);
    // Ends the stream: appends the rest and the gzip trailer. Nothing may be added after.
    void finish(std::vector<std::uint8_t>& out);

  private:
    struct Stream;
    void run(std::span<const std::uint8_t> in, int flush, std::vector<std::uint8_t>& out);
    std::unique_ptr<Stream> stream_;
};

// `in` as one whole gzip file.
std::vector<std::uint8_t> gzipBytes(std::span<const std::uint8_t> in,
                                    int level = GzipCompressor::bestLevel);

}  // namespace vrc7opl
