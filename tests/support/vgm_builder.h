#pragma once

// VGM files for the tests, good and bad, built byte by byte; and gzip of any bytes.

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "formats/gd3.h"
#include "formats/gzip.h"
#include "formats/vgm.h"

namespace vrc7opl::test {

// A VGM of version 1.51 (header of 0x80 bytes) for a VRC7, unless told otherwise; with an NES
// APU clock, of version 1.61 (header of 0x100 bytes).
struct VgmBuilder {
    std::uint32_t version = vgm::packedVersion;
    std::uint32_t clock = vrc7Clock | vgm::vrc7ClockBit;
    std::uint32_t nesApuClock = 0;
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
        appendLe16(data, samples);
        return *this;
    }
    VgmBuilder& apuWrite(int reg, int value) {
        data += static_cast<char>(vgm::nesApuWrite);
        data += static_cast<char>(reg);
        data += static_cast<char>(value);
        return *this;
    }
    VgmBuilder& ramBlock(std::uint16_t address, const std::string& bytes) {
        std::vector<std::uint8_t> block;
        appendVgmNesApuRamBlock(
            block, address,
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        data.append(block.begin(), block.end());
        return *this;
    }
    VgmBuilder& raw(std::string bytes) {
        data += bytes;
        return *this;
    }

    static constexpr std::size_t dataStart = vgm::packedHeaderSize;

    std::string bytes() const {
        std::string commands = data;
        if (endCommand) commands += static_cast<char>(vgm::endOfData);
        const std::string tag = gd3 ? makeGd3(*gd3) : std::string();
        const auto header = packVgmHeader(vgm::ym2413ClockField, clock,
                                          {0, static_cast<std::uint32_t>(commands.size()),
                                           static_cast<std::uint32_t>(tag.size())},
                                          nesApuClock);
        std::string file(header.begin(), header.end());
        if (nesApuClock == 0) putLe32(file, vgm::versionField, version);
        if (loopAt)
            putLe32(file, vgm::loopOffsetField,
                    static_cast<std::uint32_t>(header.size() + *loopAt - vgm::loopOffsetField));
        file += commands + tag;
        for (const auto& [at, value] : fields) putLe32(file, at, value);
        return file;
    }
};

// `writes` writes of random values to random VRC7 registers, a one-sample wait after every 16th:
// a long song that deflate hardly shrinks.
inline VgmBuilder randomWritesSong(int writes) {
    std::mt19937 noise(3);
    VgmBuilder song;
    song.data.reserve(static_cast<std::size_t>(writes) * 3 + writes / 16 + 1);
    for (int i = 0; i < writes; ++i) {
        const unsigned pick = noise() % 30;  // 0x00-0x07, then six each of 0x10, 0x20, 0x30
        const int reg = pick < 8 ? static_cast<int>(pick)
                                 : 0x10 * static_cast<int>((pick - 8) / 6 + 1) +
                                       static_cast<int>((pick - 8) % 6);
        song.write(reg, static_cast<int>(noise() & 0xFF));
        if (i % 16 == 0) song.raw(std::string(1, static_cast<char>(vgm::waitShort)));
    }
    return song;
}

// `bytes` as a gzip file.
inline std::string gzipped(const std::string& bytes) {
    const auto out =
        gzipBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return std::string(out.begin(), out.end());
}

}  // namespace vrc7opl::test
