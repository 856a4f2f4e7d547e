#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "formats/bytes.h"
#include "formats/nsf.h"

namespace vrc7opl::test {

using Bytes = std::vector<std::uint8_t>;

// An NSF file put together field by field: one NTSC song, no banking, the program at $8000
// with INIT at $8000 and PLAY at $8100, until the test says otherwise.
struct NsfBuilder {
    Bytes header = Bytes(nsf::headerSize, 0);
    Bytes program;
    Bytes trailer;  // after the program (an NSF2's metadata)

    NsfBuilder() {
        for (std::size_t i = 0; i < nsfMagic.size(); ++i)
            header[i] = static_cast<std::uint8_t>(nsfMagic[i]);
        set8(nsf::versionField, 1).set8(nsf::songsField, 1).set8(nsf::startSongField, 1);
        set16(nsf::loadField, 0x8000).set16(nsf::initField, 0x8000).set16(nsf::playField, 0x8100);
        set16(nsf::ntscPeriodField, nsf::ntscPeriod).set16(nsf::palPeriodField, nsf::palPeriod);
    }
    NsfBuilder& set8(std::size_t at, std::uint8_t value) {
        header[at] = value;
        return *this;
    }
    NsfBuilder& set16(std::size_t at, std::uint16_t value) {
        putLe16(header, at, value);
        return *this;
    }
    NsfBuilder& text(std::size_t at, std::string_view value) {
        for (std::size_t i = 0; i < value.size() && i < nsf::textFieldLength; ++i)
            header[at + i] = static_cast<std::uint8_t>(value[i]);
        return *this;
    }
    // Code at `address` (from $8000, the load address by default), zeros before it.
    NsfBuilder& code(std::uint16_t address, const Bytes& bytes) {
        const std::size_t at = address - 0x8000u;
        if (program.size() < at + bytes.size()) program.resize(at + bytes.size(), 0);
        std::copy(bytes.begin(), bytes.end(), program.begin() + at);
        return *this;
    }
    Bytes bytes() const {
        Bytes out = header;
        out.insert(out.end(), program.begin(), program.end());
        out.insert(out.end(), trailer.begin(), trailer.end());
        return out;
    }
};

// One NSFe chunk: its length, its id, its data.
inline Bytes nsfeChunk(std::string_view id, const Bytes& data) {
    Bytes out;
    appendLe32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), id.begin(), id.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes nsfeFile(std::initializer_list<Bytes> chunks) {
    Bytes out(nsfeMagic.begin(), nsfeMagic.end());
    for (const Bytes& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// An INFO chunk's data: load, init, play, region, chips, songs, starting song (0-based).
inline Bytes nsfeInfo(std::uint16_t load, std::uint16_t init, std::uint16_t play,
                      std::uint8_t region, std::uint8_t chips, std::uint8_t songs,
                      std::uint8_t start) {
    Bytes out;
    appendLe16(out, load);
    appendLe16(out, init);
    appendLe16(out, play);
    out.insert(out.end(), {region, chips, songs, start});
    return out;
}

// 6502 code that writes `value` to VRC7 register `reg`: LDA #reg, STA $9010, LDA #value,
// STA $9030 (10 bytes, 12 cycles; the select is written on cycle 5, the data on cycle 11).
inline Bytes vrc7Write(std::uint8_t reg, std::uint8_t value) {
    return {0xA9, reg, 0x8D, 0x10, 0x90, 0xA9, value, 0x8D, 0x30, 0x90};
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes textBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace vrc7opl::test
