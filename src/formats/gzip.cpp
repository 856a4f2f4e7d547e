#include "formats/gzip.h"

#include <zlib.h>

#include <new>

namespace vrc7opl {

namespace {
// 16 + 15: the gzip wrapper around a deflate stream with the largest window; 8 is zlib's
// default memory level, which its gzip files use too.
constexpr int gzipWindowBits = 16 + 15;
constexpr int memoryLevel = 8;
constexpr std::size_t outStep = 1 << 16;
}  // namespace

struct GzipCompressor::Stream {
    z_stream z{};
};

GzipCompressor::GzipCompressor(int level) : stream_(std::make_unique<Stream>()) {
    if (deflateInit2(&stream_->z, level, Z_DEFLATED, gzipWindowBits, memoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
}

GzipCompressor::~GzipCompressor() { deflateEnd(&stream_->z); }

void GzipCompressor::run(std::span<const std::uint8_t> in, int flush,
                         std::vector<std::uint8_t>& out) {
    z_stream& z = stream_->z;
    // zlib's interface is not const-correct; deflate only reads its input.
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    int status = Z_OK;
    do {
        const std::size_t had = out.size();
        out.resize(had + outStep);
        z.next_out = out.data() + had;
        z.avail_out = static_cast<uInt>(outStep);
        status = deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && status == Z_OK));
}

void GzipCompressor::add(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    // uInt counts the input: larger pieces go in parts.
    constexpr std::size_t maxPiece = 1u << 30;
    while (in.size() > maxPiece) {
        run(in.first(maxPiece), Z_NO_FLUSH, out);
        in = in.subspan(maxPiece);
    }
    run(in, Z_NO_FLUSH, out);
}

void GzipCompressor::finish(std::vector<std::uint8_t>& out) { run({}, Z_FINISH, out); }

std::vector<std::uint8_t> gzipBytes(std::span<const std::uint8_t> in, int level) {
    GzipCompressor compressor(level);
    std::vector<std::uint8_t> out;
    compressor.add(in, out);
    compressor.finish(out);
    return out;
}

}  // namespace vrc7opl
