#include "outputs/gzip_file.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace vrc7opl {

namespace {
constexpr std::size_t blockSize = 1 << 16;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

Failure systemFailure() { return Failure{std::strerror(errno != 0 ? errno : EIO)}; }

std::string gzipReason(gzFile file) {
    int code = Z_OK;
    const char* text = gzerror(file, &code);
    if (code == Z_ERRNO) return std::strerror(errno != 0 ? errno : EIO);
    return text ? text : "compression failed";
}
}  // namespace

std::optional<Failure> gzipFile(const std::string& from, const std::string& to) {
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(from.c_str(), "rb"));
    if (!in) return systemFailure();
    errno = 0;
    gzFile out = gzopen(to.c_str(), "wb9");
    if (!out) return systemFailure();
    std::vector<char> block(blockSize);
    std::optional<Failure> failure;
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), in.get());
        if (got > 0 && gzwrite(out, block.data(), static_cast<unsigned>(got)) == 0) {
            failure = Failure{gzipReason(out)};
            break;
        }
        if (got < block.size()) {
            if (std::ferror(in.get())) failure = systemFailure();
            break;
        }
    }
    // The last block is compressed and written at the close: a full disk shows here.
    errno = 0;
    const int closed = gzclose(out);
    if (!failure && closed != Z_OK)
        failure = Failure{closed == Z_ERRNO ? std::strerror(errno != 0 ? errno : EIO)
                                            : "compression failed"};
    return failure;
}

}  // namespace vrc7opl
