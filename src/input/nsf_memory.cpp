#include "input/nsf_memory.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vrc7opl {

namespace {

constexpr std::uint8_t consoleChannelBits = 0x1F;  // pulse 1 and 2, triangle, noise, DMC
constexpr std::uint16_t consoleStatus = 0x4015;

std::uint8_t readRam(const NsfMemory& memory, std::uint16_t address) {
    return memory.ram[address & 0x07FF];
}
bool writeRam(NsfMemory& memory, std::uint16_t address, std::uint8_t value, std::uint64_t) {
    memory.ram[address & 0x07FF] = value;
    return true;
}

// $4015, the console's status, reads as all channels silent; the rest reads as 0 too.
std::uint8_t readConsole(const NsfMemory&, std::uint16_t) { return 0; }
bool writeConsole(NsfMemory& memory, std::uint16_t address, std::uint8_t value, std::uint64_t) {
    if (address == consoleStatus && (value & consoleChannelBits)) memory.consoleChannels = true;
    return true;
}

// Without banking the registers are not there, and the write goes on.
bool writeBank(NsfMemory& memory, std::uint16_t address, std::uint8_t value, std::uint64_t) {
    if (!memory.banked) return false;
    memory.banks[address - nsfBankRegisters] = value;
    return true;
}

std::uint8_t readWorkRam(const NsfMemory& memory, std::uint16_t address) {
    return memory.workRam[address - 0x6000u];
}
bool writeWorkRam(NsfMemory& memory, std::uint16_t address, std::uint8_t value, std::uint64_t) {
    memory.workRam[address - 0x6000u] = value;
    return true;
}

bool writeVrc7Port(NsfMemory& memory, std::uint16_t address, std::uint8_t value,
                   std::uint64_t cycle) {
    memory.vrc7Writes.push_back({cycle, address == vrc7DataPort, value});
    return true;
}

std::uint8_t readProgram(const NsfMemory& memory, std::uint16_t address) {
    if (!memory.banked) return memory.program[address - 0x8000u];
    const std::size_t bank = memory.banks[(address - 0x8000u) >> 12];
    // A bank past the program reads as nothing there.
    if (bank >= memory.bankCount) return 0;
    return memory.program[bank * nsf::bankSize + (address & 0x0FFF)];
}

// Another expansion chip's registers. Some lie in the program's space, where a rip may also
// write for its mapper, so only a chip the file declares counts. The write goes on: ranges
// overlap, and each chip there is noted.
template <std::uint8_t chip>
bool noteChip(NsfMemory& memory, std::uint16_t, std::uint8_t, std::uint64_t) {
    if (memory.declaredChips & chip) memory.otherChips |= chip;
    return false;
}

// The two rows the CPU reads most lie first, so that a fetch finds its device at once; the
// order counts only where ranges overlap.
// clang-format off
constexpr NsfDevice devices[] = {
    // first   last    read         write
    {0x0000, 0x1FFF, readRam,     writeRam},      // 2 KB, mirrored
    {0x8000, 0xFFFF, readProgram, nullptr},       // writes to it are lost
    {0x4000, 0x4017, readConsole, writeConsole},  // the console's sound and I/O
    {0x4040, 0x4092, nullptr,     noteChip<nsf::fdsChip>},
    {0x4800, 0x4FFF, nullptr,     noteChip<nsf::namco163Chip>},
    {0x5000, 0x5015, nullptr,     noteChip<nsf::mmc5Chip>},
    {nsfBankRegisters, 0x5FFF, nullptr, writeBank},
    {0x6000, 0x7FFF, readWorkRam, writeWorkRam},
    {vrc7SelectPort, vrc7SelectPort, nullptr, writeVrc7Port},
    {vrc7DataPort, vrc7DataPort, nullptr, writeVrc7Port},
    {0x9000, 0x9003, nullptr,     noteChip<nsf::vrc6Chip>},
    {0xA000, 0xA002, nullptr,     noteChip<nsf::vrc6Chip>},
    {0xB000, 0xB002, nullptr,     noteChip<nsf::vrc6Chip>},
    {0xF800, 0xFFFF, nullptr,     noteChip<nsf::namco163Chip>},
    {0xC000, 0xFFFF, nullptr,     noteChip<nsf::sunsoft5bChip>},
};
// clang-format on

// One comparison: below `first` the difference wraps past the range's length.
constexpr bool holds(const NsfDevice& device, std::uint16_t address) {
    return static_cast<std::uint16_t>(address - device.first) <= device.last - device.first;
}

// The CPU reads memory on every cycle, so the table is matched by code made from it at
// compile time: a range test and a direct call per row, in the table's order, and nothing for
// a row without the handler.
template <std::size_t row>
bool readRow(const NsfMemory& memory, std::uint16_t address, std::uint8_t& value) {
    constexpr NsfDevice device = devices[row];
    if constexpr (device.read == nullptr) {
        return false;
    } else {
        if (!holds(device, address)) return false;
        value = device.read(memory, address);
        return true;
    }
}

template <std::size_t row>
bool writeRow(NsfMemory& memory, std::uint16_t address, std::uint8_t value, std::uint64_t cycle) {
    constexpr NsfDevice device = devices[row];
    if constexpr (device.write == nullptr)
        return false;
    else
        return holds(device, address) && device.write(memory, address, value, cycle);
}

template <std::size_t... rows>
std::uint8_t readDevices(const NsfMemory& memory, std::uint16_t address,
                         std::index_sequence<rows...>) {
    std::uint8_t value = 0;  // where no device answers
    (readRow<rows>(memory, address, value) || ...);
    return value;
}

template <std::size_t... rows>
void writeDevices(NsfMemory& memory, std::uint16_t address, std::uint8_t value, std::uint64_t cycle,
                  std::index_sequence<rows...>) {
    (writeRow<rows>(memory, address, value, cycle) || ...);
}

constexpr auto allRows = std::make_index_sequence<std::size(devices)>{};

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
    return readDevices(memory, address, allRows);
}

void writeNsfMemory(NsfMemory& memory, std::uint16_t address, std::uint8_t value,
                    std::uint64_t cycle) {
    writeDevices(memory, address, value, cycle, allRows);
}

CpuBus nsfBus(NsfMemory& memory) { return CpuBus{&memory, busRead, busWrite}; }

}  // namespace vrc7opl
