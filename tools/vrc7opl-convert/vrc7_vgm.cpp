/*
 * Builds a VGM front to back in a file that must be seekable: zero bytes hold the header's place,
 * commands follow as they come, and end() goes back to write the real header over them. Commands
 * add their size to dataLength, from which the header gets its data length and loop offset, so
 * begin() comes first and end() last. A short write returns false.
 */
#include "vrc7_vgm.h"

#include <array>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "formats/vgm.h"

namespace vrc7opl {

bool Vrc7VgmWriter::begin() {
    const std::array<std::uint8_t, vgm::packedHeaderSize> blank{};
    return std::fwrite(blank.data(), 1, blank.size(), file) == blank.size();
}

bool Vrc7VgmWriter::registerWrite(std::uint8_t reg, std::uint8_t value) {
    const std::uint8_t command[] = {vgm::ym2413Write, reg, value};
    dataLength += sizeof command;
    return std::fwrite(command, 1, sizeof command, file) == sizeof command;
}

bool Vrc7VgmWriter::wait(Ticks length) {
    music += length;
    // The running total is rounded, not each wait, so errors do not add up. Two waits of 0.4
    // samples give totals of 0.4 and 0.8: the first writes nothing, the second one sample.
    const std::uint64_t due = nearestUnitsAt(music, vgmSampleRate);
    std::vector<std::uint8_t> commands;
    appendVgmWait(commands, due - samples);
    samples = due;
    // A wait shorter than half a sample writes nothing (and fwrite takes no empty buffer).
    if (commands.empty()) return true;
    dataLength += commands.size();
    return std::fwrite(commands.data(), 1, commands.size(), file) == commands.size();
}

bool Vrc7VgmWriter::end(const std::optional<Gd3Tag>& gd3) {
    if (std::fputc(vgm::endOfData, file) == EOF) return false;
    // The end command counts as data; the tag's size goes to the header separately.
    ++dataLength;
    const std::string tag = gd3 ? makeGd3(*gd3) : std::string();
    if (std::fwrite(tag.data(), 1, tag.size(), file) != tag.size()) return false;
    // The 32-bit fields keep the low bits of what would not fit.
    auto header =
        packVgmHeader(vgm::ym2413ClockField, vrc7Clock | vgm::vrc7ClockBit,
                      {static_cast<std::uint32_t>(samples), static_cast<std::uint32_t>(dataLength),
                       static_cast<std::uint32_t>(tag.size()), rate});
    if (loopDataAt) {
        // The offset field counts from itself.
        putLe32(
            header, vgm::loopOffsetField,
            static_cast<std::uint32_t>(vgm::packedHeaderSize + *loopDataAt - vgm::loopOffsetField));
        putLe32(header, vgm::loopSamplesField, static_cast<std::uint32_t>(samples - loopSamplesAt));
    }
    return std::fseek(file, 0, SEEK_SET) == 0 &&
           std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
           std::fflush(file) == 0;
}

}  // namespace vrc7opl
