#include "input/nsf_memory.h"

#include <algorithm>

namespace vrc7opl {

namespace {
struct ChipRange {
    std::uint8_t chip;
    std::uint16_t first;
    std::uint16_t last;
};

// The registers of the other expansion chips. Some lie in the program's space, where a rip
// may also write for its mapper, so only chips the file declares count.
constexpr ChipRange otherChipRanges[] = {
    {nsf::vrc6Chip, 0x9000, 0x9003},     {nsf::vrc6Chip, 0xA000, 0xA002},
    {nsf::vrc6Chip, 0xB000, 0xB002},     {nsf::fdsChip, 0x4040, 0x4092},
    {nsf::mmc5Chip, 0x5000, 0x5015},     {nsf::namco163Chip, 0x4800, 0x4FFF},
    {nsf::namco163Chip, 0xF800, 0xFFFF}, {nsf::sunsoft5bChip, 0xC000, 0xFFFF},
};

constexpr std::uint8_t consoleChannelBits = 0x1F;  // pulse 1 and 2, triangle, noise, DMC

std::uint8_t busRead(void* context, std::uint16_t address) {
    return readNsfMemory(*static_cast<const NsfMemory*>(context), address);
}
void busWrite(void* context, std::uint16_t address, std::uint8_t value, std::uint64_t cycle) {
    writeNsfMemory(*static_cast<NsfMemory*>(context), address, value, cycle);
}
}  // namespace

NsfMemory makeNsfMemory(const NsfImage& image, std::span<const std::uint8_t> file) {
    NsfMemory memory;
    memory.banked = image.banked;
    memory.declaredChips = image.chips;
    const auto data = file.subspan(image.programOffset, image.programLength);
    if (image.banked) {
        memory.bankCount = image.bankCount();
        memory.program.assign(memory.bankCount * nsf::bankSize, 0);
        std::copy(data.begin(), data.end(), memory.program.begin() + (image.loadAddress & 0x0FFF));
    } else {
        // What lies past $FFFF is never seen.
        memory.program.assign(0x8000, 0);
        const std::size_t at = image.loadAddress - 0x8000u;
        const std::size_t length = std::min(data.size(), memory.program.size() - at);
        std::copy_n(data.begin(), length, memory.program.begin() + at);
    }
    return memory;
}

void resetNsfMemory(NsfMemory& memory, const NsfImage& image) {
    memory.ram.fill(0);
    memory.workRam.fill(0);
    if (memory.banked)
        for (std::size_t slot = 0; slot < nsf::bankSlots; ++slot)
            writeNsfMemory(memory, static_cast<std::uint16_t>(nsfBankRegisters + slot),
                           image.banks[slot], 0);
    // The console's own registers ($4000-$4017) keep nothing here, so the player's writes to
    // them before INIT ($00 to $4000-$4013, $00 and $0F to $4015, $40 to $4017) leave no trace:
    // they are not the program's use of the console's channels.
}

std::uint8_t readNsfMemory(const NsfMemory& memory, std::uint16_t address) {
    if (address < 0x2000) return memory.ram[address & 0x07FF];
    if (address >= 0x8000) {
        const std::size_t offset = address & 0x0FFF;
        if (!memory.banked) return memory.program[address - 0x8000u];
        const std::size_t bank = memory.banks[(address - 0x8000u) >> 12];
        // A bank past the program reads as nothing there.
        if (bank >= memory.bankCount) return 0;
        return memory.program[bank * nsf::bankSize + offset];
    }
    if (address >= 0x6000) return memory.workRam[address - 0x6000u];
    // $4015, the console's status, reads as all channels silent; the rest reads as 0 too.
    return 0;
}

void writeNsfMemory(NsfMemory& memory, std::uint16_t address, std::uint8_t value,
                    std::uint64_t cycle) {
    if (address < 0x2000) {
        memory.ram[address & 0x07FF] = value;
        return;
    }
    if (address >= 0x6000 && address < 0x8000) {
        memory.workRam[address - 0x6000u] = value;
        return;
    }
    if (address == vrc7SelectPort || address == vrc7DataPort) {
        memory.vrc7Writes.push_back({cycle, address == vrc7DataPort, value});
        return;
    }
    if (address == 0x4015 && (value & consoleChannelBits)) memory.consoleChannels = true;
    if (memory.banked && address >= nsfBankRegisters && address < 0x6000) {
        memory.banks[address - nsfBankRegisters] = value;
        return;
    }
    for (const ChipRange& range : otherChipRanges)
        if ((memory.declaredChips & range.chip) && address >= range.first && address <= range.last)
            memory.otherChips |= range.chip;
}

CpuBus nsfBus(NsfMemory& memory) { return CpuBus{&memory, busRead, busWrite}; }

}  // namespace vrc7opl
