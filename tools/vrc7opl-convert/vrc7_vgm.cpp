#include "vrc7_vgm.h"

#include <array>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "formats/vgm.h"
#include "hardware/apu_2a03.h"
#include "platform/shift_file_bytes.h"

namespace vrc7opl {

bool Vrc7VgmWriter::begin() {
    const std::array<std::uint8_t, vgm::packedHeaderSize> blank{};
    return std::fwrite(blank.data(), 1, blank.size(), file) == blank.size();
}

bool Vrc7VgmWriter::put(const std::vector<std::uint8_t>& commands) {
    // fwrite takes no empty buffer.
    if (commands.empty()) return true;
    dataLength += commands.size();
    return std::fwrite(commands.data(), 1, commands.size(), file) == commands.size();
}

bool Vrc7VgmWriter::registerWrite(std::uint8_t reg, std::uint8_t value) {
    if (!putWait()) return false;
    commands_.clear();
    apu.flush(commands_);
    commands_.insert(commands_.end(), {vgm::ym2413Write, reg, value});
    return put(commands_);
}

bool Vrc7VgmWriter::apuWrite(std::uint16_t reg, std::uint8_t value) {
    // The sample memory has its place in the file, in the RAM block it is gathered into.
    const bool memory = reg >= apu::sampleAddressLow && reg <= apu::sampleByte;
    if (memory && !putWait()) return false;
    commands_.clear();
    apu.write(reg, value, commands_);
    if (memory) return put(commands_);
    if (commands_.empty()) {
        // Nothing of it is in the file (the card's DMC bytes, the region): the waits on both
        // sides of it are one.
        joinWaits_ = true;
        return true;
    }
    std::vector<std::uint8_t> made;
    made.swap(commands_);
    if (!putWait()) return false;
    return put(made);
}

bool Vrc7VgmWriter::wait(Ticks length) {
    // Each wait of the input is a wait of the file, unless only what the file leaves out
    // came between it and the one before.
    if (!joinWaits_ && !putWait()) return false;
    joinWaits_ = false;
    music += length;
    return true;
}

bool Vrc7VgmWriter::putWait() {
    joinWaits_ = false;
    const std::uint64_t due = nearestUnitsAt(music, vgmSampleRate);
    // A wait shorter than half a sample writes nothing.
    if (due == samples) return true;
    commands_.clear();
    apu.flush(commands_);
    appendVgmWait(commands_, due - samples);
    samples = due;
    return put(commands_);
}

bool Vrc7VgmWriter::markLoop() {
    if (!putWait()) return false;
    loopDataAt = dataLength;
    loopSamplesAt = samples;
    return true;
}

bool Vrc7VgmWriter::end(const std::optional<Gd3Tag>& gd3) {
    if (!putWait()) return false;
    commands_.clear();
    apu.flush(commands_);
    commands_.push_back(vgm::endOfData);
    if (!put(commands_)) return false;
    const std::string tag = gd3 ? makeGd3(*gd3) : std::string();
    if (std::fwrite(tag.data(), 1, tag.size(), file) != tag.size()) return false;
    // The 32-bit fields keep the low bits of what would not fit.
    auto header =
        packVgmHeader(vgm::ym2413ClockField, vrc7 ? vrc7Clock | vgm::vrc7ClockBit : 0,
                      {static_cast<std::uint32_t>(samples), static_cast<std::uint32_t>(dataLength),
                       static_cast<std::uint32_t>(tag.size()), rate},
                      apu.clock());
    if (loopDataAt) {
        // The offset field counts from itself.
        putLe32(header, vgm::loopOffsetField,
                static_cast<std::uint32_t>(header.size() + *loopDataAt - vgm::loopOffsetField));
        putLe32(header, vgm::loopSamplesField, static_cast<std::uint32_t>(samples - loopSamplesAt));
    }
    if (header.size() > vgm::packedHeaderSize &&
        (std::fflush(file) != 0 ||
         !shiftFileBytes(file, vgm::packedHeaderSize, dataLength + tag.size(),
                         header.size() - vgm::packedHeaderSize)))
        return false;
    return std::fseek(file, 0, SEEK_SET) == 0 &&
           std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
           std::fflush(file) == 0;
}

}  // namespace vrc7opl
