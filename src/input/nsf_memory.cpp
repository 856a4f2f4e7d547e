#include "input/nsf_memory.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vrc7opl {

namespace {

constexpr std::uint16_t apuBase = 0x4000;
constexpr std::uint16_t oamDma = 0x4014;
constexpr std::uint16_t joypads = 0x4016;

std::uint8_t readRam(NsfMemory& memory, std::uint16_t address) {
    return memory.ram[address & 0x07FF];
}
bool writeRam(NsfMemory& memory, std::uint16_t address, std::uint8_t value, std::uint64_t) {
    memory.ram[address & 0x07FF] = value;
    return true;
}

// $4015 answers from the APU at the read's cycle; the console's other registers read as 0.
std::uint8_t readConsole(NsfMemory& memory, std::uint16_t address) {
    if (address != apuBase + apu::status) return 0;
    runNsfApu(memory, memory.timing.accessCycle);
    return memory.apu.readStatus();
}
// The sprite DMA and the joypads are no sound, and not kept.
bool writeConsole(NsfMemory& memory, std::uint16_t address, std::uint8_t value,
                  std::uint64_t cycle) {
    if (address == oamDma || address == joypads) return true;
    const auto reg = static_cast<std::uint8_t>(address - apuBase);
    const std::uint64_t at = runNsfApu(memory, cycle);
    const auto read = [&memory](std::uint16_t sample) { return readNsfMemory(memory, sample); };
    for (const ApuRegisterWrite& told : memory.dmcSamples.before(memory.apu, reg, value, read))
        memory.writes.push_back(
            {at, NsfPort::Apu, static_cast<std::uint8_t>(told.reg), told.value});
    memory.apu.write(reg, value);
    memory.writes.push_back({at, NsfPort::Apu, reg, value});
    return true;
}

// Without banking the registers are not there, and the write goes on.
bool writeBank(NsfMemory& memory, std::uint16_t address, std::uint8_t value, std::uint64_t) {
    if (!memory.banked) return false;
    memory.banks[address - nsfBankRegisters] = value;
    return true;
}

std::uint8_t readWorkRam(NsfMemory& memory, std::uint16_t address) {
    return memory.workRam[address - 0x6000u];
}
bool writeWorkRam(NsfMemory& memory, std::uint16_t address, std::uint8_t value, std::uint64_t) {
    memory.workRam[address - 0x6000u] = value;
    return true;
}

// The ports are there when the file declares the VRC7 (else a write there is a rip's mapper
// write, or nothing). The APU runs up to the write first: a DMC fetch before it moves it on.
bool writeVrc7Port(NsfMemory& memory, std::uint16_t address, std::uint8_t value,
                   std::uint64_t cycle) {
    if ((memory.declaredChips & nsf::vrc7Chip) == 0) return false;
    const std::uint64_t at = runNsfApu(memory, cycle);
    memory.writes.push_back(
        {at, address == vrc7DataPort ? NsfPort::Vrc7Data : NsfPort::Vrc7Select, 0, value});
    return true;
}

std::uint8_t readProgram(NsfMemory& memory, std::uint16_t address) {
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
    {0x4000, 0x4017, readConsole, writeConsole},  // the APU, the sprite DMA, the joypads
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
bool readRow(NsfMemory& memory, std::uint16_t address, std::uint8_t& value) {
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
std::uint8_t readDevices(NsfMemory& memory, std::uint16_t address, std::index_sequence<rows...>) {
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
    return readNsfMemory(*static_cast<NsfMemory*>(context), address);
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

ApuRegion nsfApuRegion(const NsfImage& image) {
    return image.region == NsfRegion::Pal ? ApuRegion::Pal : ApuRegion::Ntsc;
}

void resetNsfMemory(NsfMemory& memory, const NsfImage& image) {
    memory.ram.fill(0);
    memory.workRam.fill(0);
    memory.writes.clear();
    memory.otherChips = 0;
    memory.timing = {};
    if (memory.banked)
        for (std::size_t slot = 0; slot < nsf::bankSlots; ++slot)
            writeNsfMemory(memory, static_cast<std::uint16_t>(nsfBankRegisters + slot),
                           image.banks[slot], 0);
    const ApuRegion region = nsfApuRegion(image);
    memory.apu = Apu2a03(region, DmcFeed::Memory);
    memory.dmcSamples = {};
    memory.writes.push_back(
        {0, NsfPort::Apu, apu::region, static_cast<std::uint8_t>(region == ApuRegion::Pal)});
    for (std::uint16_t reg = 0; reg <= 0x13; ++reg)
        writeNsfMemory(memory, static_cast<std::uint16_t>(apuBase + reg), 0, 0);
    writeNsfMemory(memory, apuBase + apu::status, 0x00, 0);
    writeNsfMemory(memory, apuBase + apu::status, 0x0F, 0);
    writeNsfMemory(memory, apuBase + apu::frameCounter, 0x40, 0);
    for (NsfPortWrite& write : memory.writes) write.setUp = true;
}

std::uint8_t readNsfMemory(NsfMemory& memory, std::uint16_t address) {
    return readDevices(memory, address, allRows);
}

void writeNsfMemory(NsfMemory& memory, std::uint16_t address, std::uint8_t value,
                    std::uint64_t cycle) {
    writeDevices(memory, address, value, cycle, allRows);
}

// The APU's own loop for its DMC bytes (apu_2a03.h, "DMC bytes"). The sample addresses lie at
// $8000 and above: the fetch reads the program, banks included, and nothing else.
std::uint64_t runNsfApu(NsfMemory& memory, std::uint64_t cycle, bool cpuRuns) {
    Apu2a03& apu = memory.apu;
    std::uint64_t target = cycle + (cpuRuns ? memory.timing.stallCycles : 0);
    while (apu.cycle() < target || apu.dmcNeedsByte()) {
        if (apu.dmcNeedsByte()) {
            const int stall = apu.supplyDmcByte(readNsfMemory(memory, apu.dmcAddress()));
            if (cpuRuns) {
                memory.timing.stallCycles += static_cast<std::uint64_t>(stall);
                target += static_cast<std::uint64_t>(stall);
            }
        }
        const std::uint64_t before = apu.cycle();
        apu.runTo(target);
        // A stop that did not move is no new start.
        if (apu.cycle() == before) continue;
        if (const auto byte = apu.dmcStartedByte())
            memory.writes.push_back({apu.cycle(), NsfPort::Apu, apu::dmcStartByte, *byte});
    }
    return target;
}

CpuBus nsfBus(NsfMemory& memory) { return CpuBus{&memory, busRead, busWrite, &memory.timing}; }

}  // namespace vrc7opl
