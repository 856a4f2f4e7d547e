#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/nsf.h"
#include "hardware/apu_2a03.h"
#include "input/cpu6502.h"
#include "input/dmc_sample_memory.h"

namespace vrc7opl {

// A write to a sound chip's port, at the CPU cycle it lands on: the VRC7's register select
// ($9010) or data ($9030), or the 2A03's register `reg` (address - $4000, or one of its pseudo
// registers: the region at a song's start, a DMC byte's start).
enum class NsfPort : std::uint8_t { Vrc7Select, Vrc7Data, Apu };
struct NsfPortWrite {
    std::uint64_t cycle = 0;
    NsfPort port = NsfPort::Vrc7Data;
    std::uint8_t reg = 0;  // the 2A03's only
    std::uint8_t value = 0;
    // The player's own set-up before INIT, which every song gets: no write of the song's.
    bool setUp = false;
    bool operator==(const NsfPortWrite&) const = default;
};

inline constexpr std::uint16_t vrc7SelectPort = 0x9010;
inline constexpr std::uint16_t vrc7DataPort = 0x9030;
inline constexpr std::uint16_t nsfBankRegisters = 0x5FF8;

// What an NSF's program sees: 2 KB of RAM mirrored to $1FFF, the console's APU (the 2A03's
// sound, run beside the CPU: its status reads back, its DMC fetches sample bytes through this
// memory and stalls the CPU), the bank registers, 8 KB of RAM at $6000 and the program at
// $8000, banked or not. The sound chips' writes are kept with their cycles for the reader; of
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

    Apu2a03 apu;
    // What the DMC's samples hold, told ahead of the write that starts each (for a VGM's RAM).
    DmcSampleMemory dmcSamples;
    // Shared with the CPU that runs on this memory (see nsfBus).
    CpuTiming timing;
    std::vector<NsfPortWrite> writes;  // in cycle order; taken out by the reader
    std::uint8_t otherChips = 0;       // declared chips (nsf:: bits) whose registers were written
};

// One row of the memory map: the addresses a device answers and what it does with a read and
// a write there. Rows are matched in the table's order: a read goes to the first row whose
// range holds the address and that reads; a write goes down the rows until one takes it (the
// VRC7's ports take theirs; the program, which has no write, lets the chips' notes see its).
struct NsfDevice {
    std::uint16_t first;
    std::uint16_t last;
    // Null: reads here go on to the rows below (none left: the read is 0).
    // A read may change the device (the APU's status clears its frame IRQ).
    std::uint8_t (*read)(NsfMemory& memory, std::uint16_t address);
    // Null, or false returned: the rows below see the write too, as a device that only notes
    // its use does. True: the write is taken.
    bool (*write)(NsfMemory& memory, std::uint16_t address, std::uint8_t value,
                  std::uint64_t cycle);
};

// The memory of `image`, whose program lies in `file` (the bytes parseNsf read).
NsfMemory makeNsfMemory(const NsfImage& image, std::span<const std::uint8_t> file);
// A song's start: both RAMs cleared, the header's banks mapped, and the APU started in the
// header's region (its region pseudo-write first) and set as a player leaves it before INIT:
// $00 to $4000-$4013, $00 and $0F to $4015, $40 to $4017, each a write the card sees too.
void resetNsfMemory(NsfMemory& memory, const NsfImage& image);

// The region the APU runs in: a file for both regions plays as NTSC.
ApuRegion nsfApuRegion(const NsfImage& image);

// A read or a write as the CPU makes it; the APU's status read answers at the instruction's
// access cycle (CpuTiming).
std::uint8_t readNsfMemory(NsfMemory& memory, std::uint16_t address);
void writeNsfMemory(NsfMemory& memory, std::uint16_t address, std::uint8_t value,
                    std::uint64_t cycle);

// Runs the APU up to CPU cycle `cycle`, fetching the DMC's bytes on the way and keeping each
// byte's start as a write. With `cpuRuns`, each fetch stalls the CPU (timing.stallCycles, which
// also moves `cycle` on); an idle CPU loses nothing. Returns the cycle reached: where a CPU
// access at `cycle` lands.
std::uint64_t runNsfApu(NsfMemory& memory, std::uint64_t cycle, bool cpuRuns = true);

// The bus a CPU runs `memory` through, its timing shared; it must outlive the bus.
CpuBus nsfBus(NsfMemory& memory);

}  // namespace vrc7opl
