#include "outputs/vgm_apu_commands.h"

#include "formats/vgm.h"
#include "hardware/apu_2a03.h"

namespace vrc7opl {

namespace {
constexpr std::uint32_t addressSpace = 0x10000;
}  // namespace

std::uint32_t VgmApuCommands::clock() const {
    if (!used_) return 0;
    return pal_ ? nesApuPalClock : nesApuNtscClock;
}

void VgmApuCommands::flush(std::vector<std::uint8_t>& out) {
    if (block_.empty()) return;
    appendVgmNesApuRamBlock(out, static_cast<std::uint16_t>(blockStart_), block_);
    block_.clear();
    used_ = true;
}

void VgmApuCommands::write(std::uint16_t reg, std::uint8_t value, std::vector<std::uint8_t>& out) {
    switch (reg) {
        case apu::region:
            pal_ = (value & 1) != 0;
            return;
        case apu::sampleAddressLow:
            address_ = (address_ & 0xFF00) | value;
            return;
        case apu::sampleAddressHigh:
            address_ = (address_ & 0x00FF) | static_cast<std::uint32_t>(value) << 8;
            return;
        case apu::sampleByte:
            // A block holds one run of addresses, within the 16 bits a block's start has.
            if (address_ >= addressSpace) return;
            if (!block_.empty() && blockStart_ + block_.size() != address_) flush(out);
            if (block_.empty()) blockStart_ = address_;
            block_.push_back(value);
            ++address_;
            return;
        default:
            break;
    }
    if (reg > vgm::nesApuRegisterLast) return;
    // Every channel starts off: a $4015 of 0 before anything else (a VRC7 song's silencing at
    // its end) changes nothing, and leaves a file without the NES APU as it was.
    if (!used_ && block_.empty() && reg == apu::status && value == 0) return;
    flush(out);
    out.insert(out.end(), {vgm::nesApuWrite, static_cast<std::uint8_t>(reg), value});
    used_ = true;
}

}  // namespace vrc7opl
