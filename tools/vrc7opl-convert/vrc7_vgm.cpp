#include "vrc7_vgm.h"

namespace vrc7opl {

namespace {
void put32(std::array<std::uint8_t, vrc7VgmHeaderSize>& header, std::size_t at,
           std::uint64_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
constexpr std::size_t rateField = 0x24;
constexpr std::uint32_t frameRate = 60;
}  // namespace

std::array<std::uint8_t, vrc7VgmHeaderSize> vrc7VgmHeader(std::uint64_t dataLength,
                                                          std::uint64_t frames,
                                                          std::size_t gd3Length) {
    std::array<std::uint8_t, vrc7VgmHeaderSize> header{};
    for (std::size_t i = 0; i < vgmMagic.size(); ++i)
        header[i] = static_cast<std::uint8_t>(vgmMagic[i]);
    const std::uint64_t tagStart = vrc7VgmHeaderSize + dataLength;
    put32(header, vgm::eofOffsetField, tagStart + gd3Length - vgm::eofOffsetField);
    put32(header, vgm::versionField, 0x151);
    put32(header, vgm::ym2413ClockField, vrc7Clock | vgm::vrc7ClockBit);
    if (gd3Length != 0) put32(header, vgm::gd3OffsetField, tagStart - vgm::gd3OffsetField);
    put32(header, vgm::totalSamplesField, frames * vgmSamplesPerFrame);
    put32(header, rateField, frameRate);
    put32(header, vgm::dataOffsetField, vrc7VgmHeaderSize - vgm::dataOffsetField);
    return header;
}

bool Vrc7VgmWriter::begin() {
    const std::array<std::uint8_t, vrc7VgmHeaderSize> blank{};
    return std::fwrite(blank.data(), 1, blank.size(), file) == blank.size();
}

bool Vrc7VgmWriter::registerWrite(std::uint8_t reg, std::uint8_t value) {
    const std::uint8_t command[] = {vgm::ym2413Write, reg, value};
    dataLength += sizeof command;
    return std::fwrite(command, 1, sizeof command, file) == sizeof command;
}

bool Vrc7VgmWriter::frame() {
    ++frames;
    ++dataLength;
    return std::fputc(vgm::waitFrame60, file) != EOF;
}

bool Vrc7VgmWriter::end(const std::optional<Gd3Tag>& gd3) {
    if (std::fputc(vgm::endOfData, file) == EOF) return false;
    ++dataLength;
    const std::string tag = gd3 ? makeGd3(*gd3) : std::string();
    if (std::fwrite(tag.data(), 1, tag.size(), file) != tag.size()) return false;
    const auto header = vrc7VgmHeader(dataLength, frames, tag.size());
    return std::fseek(file, 0, SEEK_SET) == 0 &&
           std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
           std::fflush(file) == 0;
}

}  // namespace vrc7opl
