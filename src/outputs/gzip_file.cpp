/*
 * Streams a file through a gzip compressor in 64 KiB blocks. The loop ends at a short read, a stop
 * request or an error; the compressor's closing bytes are written only if nothing failed. The
 * output is closed on every path after the loop, and the first failure is the one returned.
 */
#include "outputs/gzip_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/gzip.h"

namespace vrc7opl {

namespace {
constexpr std::size_t blockSize = 1 << 16;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// An errno of 0 is reported as EIO, so a failure never reads as success; callers clear errno where
// a stale value could mislead.
Failure systemFailure() { return Failure{std::strerror(errno != 0 ? errno : EIO)}; }

bool writeAll(std::FILE* file, const std::vector<std::uint8_t>& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}
}  // namespace

std::optional<Failure> gzipFile(const std::string& from, const std::string& to,
                                const std::function<bool()>& stopCheck) {
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(from.c_str(), "rb"));
    if (!in) return systemFailure();
    errno = 0;
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) return systemFailure();
    GzipCompressor compressor;
    std::vector<std::uint8_t> block(blockSize);
    std::vector<std::uint8_t> compressed;
    std::optional<Failure> failure;
    for (;;) {
        if (stopCheck && stopCheck()) {
            failure = Failure::interrupted();
            break;
        }
        const std::size_t got = std::fread(block.data(), 1, block.size(), in.get());
        compressed.clear();
        compressor.add(std::span(block).first(got), compressed);
        if (!writeAll(out, compressed)) {
            failure = systemFailure();
            break;
        }
        // A short read means the end or an error, and ferror tells which. A file of exactly 65536
        // bytes takes two rounds, the second reading 0 bytes.
        if (got < block.size()) {
            if (std::ferror(in.get())) failure = systemFailure();
            break;
        }
    }
    if (!failure) {
        compressed.clear();
        compressor.finish(compressed);
        if (!writeAll(out, compressed)) failure = systemFailure();
    }
    // What stdio still holds is written at the close: a full disk shows here.
    errno = 0;
    if (std::fclose(out) != 0 && !failure) failure = systemFailure();
    return failure;
}

}  // namespace vrc7opl
