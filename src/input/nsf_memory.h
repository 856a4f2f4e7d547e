#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/nsf.h"
#include "input/cpu6502.h"

namespace vrc7opl {

// A write to one of the VRC7's two ports: a register select ($9010) or data ($9030).
struct Vrc7PortWrite {
    std::uint64_t cycle = 0;
    bool data = false;
    std::uint8_t value = 0;
    bool operator==(const Vrc7PortWrite&) const = default;
};

inline constexpr std::uint16_t vrc7SelectPort = 0x9010;
inline constexpr std::uint16_t vrc7DataPort = 0x9030;
inline constexpr std::uint16_t nsfBankRegisters = 0x5FF8;

// What an NSF's program sees: 2 KB of RAM mirrored to $1FFF, the console's sound and I/O
// registers (taken and ignored), the bank registers, 8 KB of RAM at $6000 and the program at
// $8000, banked or not. The VRC7's port writes are kept with their cycles for the reader; of
// the other sound hardware only its use is noted. Which device answers an address is the
// device table's business (nsf_memory.cpp); a device keeps its state here.
struct NsfMemory {
    std::array<std::uint8_t, 0x800> ram{};
    std::array<std::uint8_t, 0x2000> workRam{};  // $6000-$7FFF
    // Banked: the program padded in front to its bank offset, in whole banks. Not banked: the
    // 32 KB from $8000.
    std::vector<std::uint8_t> program;
    bool banked = false;
    std::size_t bankCount = 0;
    std::array<std::uint8_t, nsf::bankSlots> banks{};  // the banks mapped now
    std::uint8_t declaredChips = 0;

    std::vector<Vrc7PortWrite> vrc7Writes;  // taken out by the reader
    bool consoleChannels = false;           // a $4015 write enabled one of the console's channels
    std::uint8_t otherChips = 0;  // declared chips (nsf:: bits) whose registers were written
};

// One row of the memory map: the addresses a device answers and what it does with a read and
// a write there. Rows are matched in the table's order: a read goes to the first row whose
// range holds the address and that reads; a write goes down the rows until one takes it (the
// VRC7's ports take theirs; the program, which has no write, lets the chips' notes see its).
struct NsfDevice {
    std::uint16_t first;
    std::uint16_t last;
    // Null: reads here go on to the rows below (none left: the read is 0).
    std::uint8_t (*read)(const NsfMemory& memory, std::uint16_t address);
    // Null, or false returned: the rows below see the write too, as a device that only notes
    // its use does. True: the write is taken.
    bool (*write)(NsfMemory& memory, std::uint16_t address, std::uint8_t value,
                  std::uint64_t cycle);
};

// The memory of `image`, whose program lies in `file` (the bytes parseNsf read).
NsfMemory makeNsfMemory(const NsfImage& image, std::span<const std::uint8_t> file);
// A song's start: both RAMs cleared, the console's sound registers set as a player leaves them
// before INIT, and the header's banks mapped.
void resetNsfMemory(NsfMemory& memory, const NsfImage& image);

std::uint8_t readNsfMemory(const NsfMemory& memory, std::uint16_t address);
void writeNsfMemory(NsfMemory& memory, std::uint16_t address, std::uint8_t value,
                    std::uint64_t cycle);

// The bus a CPU runs `memory` through; it must outlive the bus.
CpuBus nsfBus(NsfMemory& memory);

}  // namespace vrc7opl
