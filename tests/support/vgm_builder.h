#pragma once

// VGM files for the tests, good and bad, built byte by byte; and gzip of any bytes.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "formats/vgm.h"

namespace vrc7opl::test {

inline void putLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// A VGM of version 1.51 (header of 0x80 bytes) for a VRC7, unless told otherwise.
struct VgmBuilder {
    std::uint32_t version = 0x151;
    std::uint32_t clock = vrc7Clock | vgm::vrc7ClockBit;
    std::string data;                             // the commands, without the end command
    bool endCommand = true;                       // 0x66 after them
    std::optional<Gd3Tag> gd3;                    // after the data
    std::optional<std::size_t> loopAt;            // an offset into `data`
    std::map<std::size_t, std::uint32_t> fields;  // header fields set last, as written

    VgmBuilder& write(int reg, int value) {
        data += static_cast<char>(vgm::ym2413Write);
        data += static_cast<char>(reg);
        data += static_cast<char>(value);
        return *this;
    }
    VgmBuilder& frame() {
        data += static_cast<char>(vgm::waitFrame60);
        return *this;
    }
    VgmBuilder& wait(std::uint16_t samples) {
        data += static_cast<char>(vgm::waitSamples);
        data += static_cast<char>(samples & 0xFF);
        data += static_cast<char>(samples >> 8);
        return *this;
    }
    VgmBuilder& raw(std::string bytes) {
        data += bytes;
        return *this;
    }

    static constexpr std::size_t dataStart = 0x80;

    std::string bytes() const {
        std::string file(dataStart, '\0');
        file.replace(0, 4, "Vgm ");
        putLe32(file, vgm::versionField, version);
        putLe32(file, vgm::ym2413ClockField, clock);
        putLe32(file, vgm::dataOffsetField, dataStart - vgm::dataOffsetField);
        file += data;
        if (endCommand) file += static_cast<char>(vgm::endOfData);
        if (gd3) {
            putLe32(file, vgm::gd3OffsetField,
                    static_cast<std::uint32_t>(file.size() - vgm::gd3OffsetField));
            file += makeGd3(*gd3);
        }
        if (loopAt)
            putLe32(file, vgm::loopOffsetField,
                    static_cast<std::uint32_t>(dataStart + *loopAt - vgm::loopOffsetField));
        putLe32(file, vgm::eofOffsetField, static_cast<std::uint32_t>(file.size() - 4));
        for (const auto& [at, value] : fields) putLe32(file, at, value);
        return file;
    }
};

// `bytes` as a gzip file.
inline std::string gzipped(const std::string& bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace vrc7opl::test
