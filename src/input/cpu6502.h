#pragma once

#include <cstdint>

namespace vrc7opl {

// What a bus that keeps other hardware in step with the CPU (the NSF's APU) shares with it:
// the CPU sets `accessCycle` to the last cycle of each instruction, where a load reads its
// operand (reads carry no cycle), and adds `stallCycles`, the cycles the hardware took from
// it (a DMC fetch), after the instruction, setting it back to 0.
struct CpuTiming {
    std::uint64_t accessCycle = 0;
    std::uint64_t stallCycles = 0;
};

// The 6502's view of memory: a small map that the NSF player fills with RAM, banks and the
// VRC7's ports, and tests with whatever they need. Plain function pointers: the CPU calls
// them for every bus access, so they stay cheap.
struct CpuBus {
    void* context = nullptr;
    std::uint8_t (*read)(void* context, std::uint16_t address) = nullptr;
    // `cycle` is the CPU cycle of the bus cycle that makes the write (see Cpu6502::cycles).
    void (*write)(void* context, std::uint16_t address, std::uint8_t value,
                  std::uint64_t cycle) = nullptr;
    // Null for a bus of plain memory: the CPU then keeps nothing in step.
    CpuTiming* timing = nullptr;
};

// The registers of a 2A03's 6502 (no decimal mode: D is kept, ADC and SBC ignore it) and the
// cycles it has run.
struct Cpu6502 {
    std::uint16_t pc = 0;
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t s = 0xFF;
    std::uint8_t p = 0x24;
    std::uint64_t cycles = 0;  // since the first instruction
    // A JAM opcode stopped it; `jamAddress` is the opcode's address.
    bool jammed = false;
    std::uint16_t jamAddress = 0;
};

enum class CpuRunEnd {
    Reached,  // the cycle count reached `until`
    AtStop,   // the PC reached `stopAt` (a routine returned to the player's address)
    Jammed,   // a JAM opcode
};

// Runs whole instructions while cycles < until; stops before the instruction at `stopAt`.
// AtStop wins when both hold, so a routine that returns on its last cycle says so. Once jammed,
// it returns Jammed and runs nothing.
CpuRunEnd runCpu(Cpu6502& cpu, const CpuBus& bus, std::uint64_t until, std::uint16_t stopAt);

// Calls the routine at `address` as a JSR from the player would: pushes the return address
// `stopAt` - 1 and sets the PC, so that its RTS comes back to `stopAt`.
// It adds no cycles (the caller counts the JSR's six if it wants them); the pushes are stamped
// with the current cycle count.
void callRoutine(Cpu6502& cpu, const CpuBus& bus, std::uint16_t address, std::uint16_t stopAt);

}  // namespace vrc7opl
