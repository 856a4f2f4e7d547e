/*
 * Interprets 6502 code one whole instruction at a time. Each opcode is looked up in a table that
 * gives its operation, addressing mode and base cycles; one switch finds the operand's address, a
 * second carries out the operation, and then the cycle count advances. Memory is reached through
 * the caller's bus functions, and each write carries the cycle it falls on. callRoutine prepares
 * the stack and PC for a subroutine, and runCpu then runs until that routine returns, the cycle
 * limit is reached or the CPU jams.
 */
#include "input/cpu6502.h"

#include <array>

namespace vrc7opl {

namespace {

// What an opcode does, apart from where its operand lies.
// clang-format off
enum class Op : std::uint8_t {
    // The names ending in an extra A (AslA, LsrA, RolA, RorA) work on the accumulator; their plain
    // forms read and write memory.
    Adc, And, Asl, AslA, Bit, Branch, Brk, Clc, Cld, Cli, Clv, Cmp, Cpx, Cpy, Dec, Dex, Dey,
    Eor, Inc, Inx, Iny, Jmp, Jsr, Lda, Ldx, Ldy, Lsr, LsrA, Nop, NopRead, Ora, Pha, Php, Pla,
    Plp, Rol, RolA, Ror, RorA, Rti, Rts, Sbc, Sec, Sed, Sei, Sta, Stx, Sty, Tax, Tay, Tsx, Txa,
    Txs, Tya,
    // The stable undocumented ones that NSF rips use.
    Alr, Anc, Arr, Dcp, Isc, Las, Lax, Rla, Rra, Sax, Sbx, Slo, Sre,
    // Stops the CPU for good: runCpu records it in the CPU state and refuses to go on.
    Jam,
};
// clang-format on

// Where the operand lies. Imp covers the accumulator forms too; Rel leaves the offset at the PC.
enum class Mode : std::uint8_t { Imp, Imm, Zp, ZpX, ZpY, Abs, AbsX, AbsY, Ind, IndX, IndY, Rel };

// One table row. The mode also settles the instruction's length, because the address step moves
// the PC past the operand.
struct OpInfo {
    Op op;
    Mode mode;
    std::uint8_t cycles;  // without the page-cross and branch penalties
    bool pageCross;       // an indexed read that crosses a page takes one cycle more
};

// Keeps the table rows short; the page-cross penalty is off unless a row asks for it.
constexpr OpInfo I(Op op, Mode mode, std::uint8_t cycles, bool pageCross = false) {
    return {op, mode, cycles, pageCross};
}

using enum Op;
using enum Mode;

// The unstable undocumented opcodes (XAA, LXA, SHA, SHX, SHY, TAS) do nothing here but take
// their length and time.
// clang-format off
constexpr std::array<OpInfo, 256> kOps = {{
    /* 00 */ I(Brk, Imp, 7),   I(Ora, IndX, 6), I(Jam, Imp, 2),  I(Slo, IndX, 8),
    /* 04 */ I(NopRead, Zp, 3),I(Ora, Zp, 3),   I(Asl, Zp, 5),   I(Slo, Zp, 5),
    /* 08 */ I(Php, Imp, 3),   I(Ora, Imm, 2),  I(AslA, Imp, 2), I(Anc, Imm, 2),
    /* 0C */ I(NopRead, Abs, 4),I(Ora, Abs, 4), I(Asl, Abs, 6),  I(Slo, Abs, 6),
    /* 10 */ I(Branch, Rel, 2),I(Ora, IndY, 5, true), I(Jam, Imp, 2), I(Slo, IndY, 8),
    /* 14 */ I(NopRead, ZpX, 4),I(Ora, ZpX, 4), I(Asl, ZpX, 6),  I(Slo, ZpX, 6),
    /* 18 */ I(Clc, Imp, 2),   I(Ora, AbsY, 4, true), I(Nop, Imp, 2), I(Slo, AbsY, 7),
    /* 1C */ I(NopRead, AbsX, 4, true), I(Ora, AbsX, 4, true), I(Asl, AbsX, 7), I(Slo, AbsX, 7),
    /* 20 */ I(Jsr, Abs, 6),   I(And, IndX, 6), I(Jam, Imp, 2),  I(Rla, IndX, 8),
    /* 24 */ I(Bit, Zp, 3),    I(And, Zp, 3),   I(Rol, Zp, 5),   I(Rla, Zp, 5),
    /* 28 */ I(Plp, Imp, 4),   I(And, Imm, 2),  I(RolA, Imp, 2), I(Anc, Imm, 2),
    /* 2C */ I(Bit, Abs, 4),   I(And, Abs, 4),  I(Rol, Abs, 6),  I(Rla, Abs, 6),
    /* 30 */ I(Branch, Rel, 2),I(And, IndY, 5, true), I(Jam, Imp, 2), I(Rla, IndY, 8),
    /* 34 */ I(NopRead, ZpX, 4),I(And, ZpX, 4), I(Rol, ZpX, 6),  I(Rla, ZpX, 6),
    /* 38 */ I(Sec, Imp, 2),   I(And, AbsY, 4, true), I(Nop, Imp, 2), I(Rla, AbsY, 7),
    /* 3C */ I(NopRead, AbsX, 4, true), I(And, AbsX, 4, true), I(Rol, AbsX, 7), I(Rla, AbsX, 7),
    /* 40 */ I(Rti, Imp, 6),   I(Eor, IndX, 6), I(Jam, Imp, 2),  I(Sre, IndX, 8),
    /* 44 */ I(NopRead, Zp, 3),I(Eor, Zp, 3),   I(Lsr, Zp, 5),   I(Sre, Zp, 5),
    /* 48 */ I(Pha, Imp, 3),   I(Eor, Imm, 2),  I(LsrA, Imp, 2), I(Alr, Imm, 2),
    /* 4C */ I(Jmp, Abs, 3),   I(Eor, Abs, 4),  I(Lsr, Abs, 6),  I(Sre, Abs, 6),
    /* 50 */ I(Branch, Rel, 2),I(Eor, IndY, 5, true), I(Jam, Imp, 2), I(Sre, IndY, 8),
    /* 54 */ I(NopRead, ZpX, 4),I(Eor, ZpX, 4), I(Lsr, ZpX, 6),  I(Sre, ZpX, 6),
    /* 58 */ I(Cli, Imp, 2),   I(Eor, AbsY, 4, true), I(Nop, Imp, 2), I(Sre, AbsY, 7),
    /* 5C */ I(NopRead, AbsX, 4, true), I(Eor, AbsX, 4, true), I(Lsr, AbsX, 7), I(Sre, AbsX, 7),
    /* 60 */ I(Rts, Imp, 6),   I(Adc, IndX, 6), I(Jam, Imp, 2),  I(Rra, IndX, 8),
    /* 64 */ I(NopRead, Zp, 3),I(Adc, Zp, 3),   I(Ror, Zp, 5),   I(Rra, Zp, 5),
    /* 68 */ I(Pla, Imp, 4),   I(Adc, Imm, 2),  I(RorA, Imp, 2), I(Arr, Imm, 2),
    /* 6C */ I(Jmp, Ind, 5),   I(Adc, Abs, 4),  I(Ror, Abs, 6),  I(Rra, Abs, 6),
    /* 70 */ I(Branch, Rel, 2),I(Adc, IndY, 5, true), I(Jam, Imp, 2), I(Rra, IndY, 8),
    /* 74 */ I(NopRead, ZpX, 4),I(Adc, ZpX, 4), I(Ror, ZpX, 6),  I(Rra, ZpX, 6),
    /* 78 */ I(Sei, Imp, 2),   I(Adc, AbsY, 4, true), I(Nop, Imp, 2), I(Rra, AbsY, 7),
    /* 7C */ I(NopRead, AbsX, 4, true), I(Adc, AbsX, 4, true), I(Ror, AbsX, 7), I(Rra, AbsX, 7),
    /* 80 */ I(NopRead, Imm, 2),I(Sta, IndX, 6),I(NopRead, Imm, 2),I(Sax, IndX, 6),
    /* 84 */ I(Sty, Zp, 3),    I(Sta, Zp, 3),   I(Stx, Zp, 3),   I(Sax, Zp, 3),
    /* 88 */ I(Dey, Imp, 2),   I(NopRead, Imm, 2),I(Txa, Imp, 2),I(Nop, Imm, 2),
    /* 8C */ I(Sty, Abs, 4),   I(Sta, Abs, 4),  I(Stx, Abs, 4),  I(Sax, Abs, 4),
    /* 90 */ I(Branch, Rel, 2),I(Sta, IndY, 6), I(Jam, Imp, 2),  I(Nop, IndY, 6),
    /* 94 */ I(Sty, ZpX, 4),   I(Sta, ZpX, 4),  I(Stx, ZpY, 4),  I(Sax, ZpY, 4),
    /* 98 */ I(Tya, Imp, 2),   I(Sta, AbsY, 5), I(Txs, Imp, 2),  I(Nop, AbsY, 5),
    /* 9C */ I(Nop, AbsX, 5),  I(Sta, AbsX, 5), I(Nop, AbsY, 5), I(Nop, AbsY, 5),
    /* A0 */ I(Ldy, Imm, 2),   I(Lda, IndX, 6), I(Ldx, Imm, 2),  I(Lax, IndX, 6),
    /* A4 */ I(Ldy, Zp, 3),    I(Lda, Zp, 3),   I(Ldx, Zp, 3),   I(Lax, Zp, 3),
    /* A8 */ I(Tay, Imp, 2),   I(Lda, Imm, 2),  I(Tax, Imp, 2),  I(Nop, Imm, 2),
    /* AC */ I(Ldy, Abs, 4),   I(Lda, Abs, 4),  I(Ldx, Abs, 4),  I(Lax, Abs, 4),
    /* B0 */ I(Branch, Rel, 2),I(Lda, IndY, 5, true), I(Jam, Imp, 2), I(Lax, IndY, 5, true),
    /* B4 */ I(Ldy, ZpX, 4),   I(Lda, ZpX, 4),  I(Ldx, ZpY, 4),  I(Lax, ZpY, 4),
    /* B8 */ I(Clv, Imp, 2),   I(Lda, AbsY, 4, true), I(Tsx, Imp, 2), I(Las, AbsY, 4, true),
    /* BC */ I(Ldy, AbsX, 4, true), I(Lda, AbsX, 4, true), I(Ldx, AbsY, 4, true), I(Lax, AbsY, 4, true),
    /* C0 */ I(Cpy, Imm, 2),   I(Cmp, IndX, 6), I(NopRead, Imm, 2),I(Dcp, IndX, 8),
    /* C4 */ I(Cpy, Zp, 3),    I(Cmp, Zp, 3),   I(Dec, Zp, 5),   I(Dcp, Zp, 5),
    /* C8 */ I(Iny, Imp, 2),   I(Cmp, Imm, 2),  I(Dex, Imp, 2),  I(Sbx, Imm, 2),
    /* CC */ I(Cpy, Abs, 4),   I(Cmp, Abs, 4),  I(Dec, Abs, 6),  I(Dcp, Abs, 6),
    /* D0 */ I(Branch, Rel, 2),I(Cmp, IndY, 5, true), I(Jam, Imp, 2), I(Dcp, IndY, 8),
    /* D4 */ I(NopRead, ZpX, 4),I(Cmp, ZpX, 4), I(Dec, ZpX, 6),  I(Dcp, ZpX, 6),
    /* D8 */ I(Cld, Imp, 2),   I(Cmp, AbsY, 4, true), I(Nop, Imp, 2), I(Dcp, AbsY, 7),
    /* DC */ I(NopRead, AbsX, 4, true), I(Cmp, AbsX, 4, true), I(Dec, AbsX, 7), I(Dcp, AbsX, 7),
    /* E0 */ I(Cpx, Imm, 2),   I(Sbc, IndX, 6), I(NopRead, Imm, 2),I(Isc, IndX, 8),
    /* E4 */ I(Cpx, Zp, 3),    I(Sbc, Zp, 3),   I(Inc, Zp, 5),   I(Isc, Zp, 5),
    /* E8 */ I(Inx, Imp, 2),   I(Sbc, Imm, 2),  I(Nop, Imp, 2),  I(Sbc, Imm, 2),
    /* EC */ I(Cpx, Abs, 4),   I(Sbc, Abs, 4),  I(Inc, Abs, 6),  I(Isc, Abs, 6),
    /* F0 */ I(Branch, Rel, 2),I(Sbc, IndY, 5, true), I(Jam, Imp, 2), I(Isc, IndY, 8),
    /* F4 */ I(NopRead, ZpX, 4),I(Sbc, ZpX, 4), I(Inc, ZpX, 6),  I(Isc, ZpX, 6),
    /* F8 */ I(Sed, Imp, 2),   I(Sbc, AbsY, 4, true), I(Nop, Imp, 2), I(Isc, AbsY, 7),
    /* FC */ I(NopRead, AbsX, 4, true), I(Sbc, AbsX, 4, true), I(Inc, AbsX, 7), I(Isc, AbsX, 7),
}};
// clang-format on

constexpr std::uint8_t kC = 0x01;
constexpr std::uint8_t kZ = 0x02;
// Kept for the program's own use through PHP, PLP and the like; the run loop takes no interrupts,
// so it masks nothing here.
constexpr std::uint8_t kI = 0x04;
// Can be set, cleared and pushed, but the adder ignores it: arithmetic stays binary, as on the
// NES's CPU.
constexpr std::uint8_t kD = 0x08;
// Set just in the copies of the flags that PHP and BRK push; PLP and RTI strip it again.
constexpr std::uint8_t kB = 0x10;
// Set in pushed flags and set again whenever flags are pulled.
constexpr std::uint8_t kU = 0x20;
constexpr std::uint8_t kV = 0x40;
constexpr std::uint8_t kN = 0x80;

// The flag each branch tests, by the opcode's top two bits (BPL/BMI, BVC/BVS, BCC/BCS,
// BNE/BEQ); bit 5 says whether it branches on set or clear.
constexpr std::array<std::uint8_t, 4> kBranchFlag = {kN, kV, kC, kZ};

}  // namespace

// Runs until the PC equals stopAt, the cycle count reaches `until`, or a jam. The limit is tested
// between instructions, so the last one may overshoot it: with 99 cycles done and a limit of 100,
// a 7-cycle instruction still completes and leaves 106. The overshoot stays in cpu.cycles, so a
// later limit on the same count absorbs it.
CpuRunEnd runCpu(Cpu6502& cpu, const CpuBus& bus, std::uint64_t until, std::uint16_t stopAt) {
    // A jam outlasts the call: until the flag is cleared, later calls return here with the state
    // untouched.
    if (cpu.jammed) return CpuRunEnd::Jammed;
    // The registers live in locals while it runs, so that the bus calls do not force them back
    // to memory.
    void* const context = bus.context;
    auto* const readBus = bus.read;
    auto* const writeBus = bus.write;
    std::uint16_t pc = cpu.pc;
    std::uint8_t a = cpu.a, x = cpu.x, y = cpu.y, s = cpu.s, p = cpu.p;
    std::uint64_t cycles = cpu.cycles;
    // Stands unless the loop meets the stop address or a jam.
    CpuRunEnd end = CpuRunEnd::Reached;

    // Reads pass no cycle number to the bus, unlike writes.
    auto read = [&](std::uint16_t address) { return readBus(context, address); };
    // Replaces N and Z and keeps the other flags, so callers may set C or V before it. 0x80 gives
    // N, 0x00 gives Z, 0x01 neither.
    auto setNZ = [&](std::uint8_t value) {
        p = static_cast<std::uint8_t>((p & ~(kN | kZ)) | (value & kN) | (value == 0 ? kZ : 0));
    };
    // The sum is wider than a byte, so bit 8 shows the carry. V is set when both operands have the
    // same sign and the result has the other: 0x50 + 0x50 = 0xA0 sets V and leaves C clear. The
    // flags need the old A, so it is replaced after them.
    auto adc = [&](std::uint8_t m) {
        const unsigned sum = a + m + (p & kC);
        const auto result = static_cast<std::uint8_t>(sum);
        p = static_cast<std::uint8_t>((p & ~(kC | kV)) | (sum > 0xFF ? kC : 0) |
                                      ((~(a ^ m) & (a ^ result) & 0x80) ? kV : 0));
        a = result;
        setNZ(a);
    };
    // C means no borrow, that is reg >= m unsigned. The incoming carry plays no part, unlike in
    // SBC, and the register is left as it was.
    auto compare = [&](std::uint8_t reg, std::uint8_t m) {
        p = static_cast<std::uint8_t>((p & ~kC) | (reg >= m ? kC : 0));
        setNZ(static_cast<std::uint8_t>(reg - m));
    };
    // C takes the bit shifted out at the top: 0x81 becomes 0x02 with C set.
    auto asl = [&](std::uint8_t v) {
        p = static_cast<std::uint8_t>((p & ~kC) | (v >> 7));
        v = static_cast<std::uint8_t>(v << 1);
        setNZ(v);
        return v;
    };
    // C takes the bit shifted out at the bottom. Bit 7 becomes 0, so N ends up clear.
    auto lsr = [&](std::uint8_t v) {
        p = static_cast<std::uint8_t>((p & ~kC) | (v & 1));
        v = static_cast<std::uint8_t>(v >> 1);
        setNZ(v);
        return v;
    };
    auto rol = [&](std::uint8_t v) {
        // Saved first, because the next line overwrites C with the outgoing bit while the old
        // carry still has to enter at bit 0.
        const std::uint8_t carry = p & kC;
        p = static_cast<std::uint8_t>((p & ~kC) | (v >> 7));
        v = static_cast<std::uint8_t>((v << 1) | carry);
        setNZ(v);
        return v;
    };
    auto ror = [&](std::uint8_t v) {
        // The old carry enters at bit 7 and bit 0 leaves through C: 0x02 with C set becomes 0x81
        // with C clear.
        const std::uint8_t carry = p & kC;
        p = static_cast<std::uint8_t>((p & ~kC) | (v & 1));
        v = static_cast<std::uint8_t>((v >> 1) | (carry << 7));
        setNZ(v);
        return v;
    };
    // DCP and ISC set N and Z again after these.
    auto increment = [&](std::uint8_t v) {
        v = static_cast<std::uint8_t>(v + 1);
        setNZ(v);
        return v;
    };
    auto decrement = [&](std::uint8_t v) {
        v = static_cast<std::uint8_t>(v - 1);
        setNZ(v);
        return v;
    };
    // The stack lies in page 0x0100 and S names the next free byte, so the write comes before the
    // decrement. S is 8 bits wide: after a push at 0x0100 it wraps to 0xFF.
    auto push = [&](std::uint8_t value, std::uint64_t cycle) {
        writeBus(context, static_cast<std::uint16_t>(0x0100 | s), value, cycle);
        --s;
    };
    auto pull = [&]() {
        // S points below the last byte pushed, so it moves up before the read, the reverse of
        // push.
        ++s;
        return read(static_cast<std::uint16_t>(0x0100 | s));
    };

    for (;;) {
        // Tested before the cycle limit, so a routine that returns just as its cycles run out is
        // still reported as AtStop. The instruction at the stop address is not run.
        if (pc == stopAt) {
            end = CpuRunEnd::AtStop;
            break;
        }
        if (cycles >= until) break;
        // The write times below count from this cycle, the one that fetches the opcode.
        const std::uint64_t start = cycles;
        const std::uint8_t opcode = read(pc);
        const OpInfo info = kOps[opcode];
        pc = static_cast<std::uint16_t>(pc + 1);
        // Starts at the table's base cost; page crossings and taken branches add to it.
        unsigned taken = info.cycles;
        std::uint16_t address = 0;

        switch (info.mode) {
            case Imp:
            case Rel:
                break;
            case Imm:
                // The operand's own address, so that the operations read an immediate value just
                // as they read memory.
                address = pc;
                pc = static_cast<std::uint16_t>(pc + 1);
                break;
            case Zp:
                address = read(pc);
                pc = static_cast<std::uint16_t>(pc + 1);
                break;
            case ZpX:
                // The cast keeps the sum in the zero page: operand 0xF0 with X = 0x20 gives 0x10,
                // not 0x110.
                address = static_cast<std::uint8_t>(read(pc) + x);
                pc = static_cast<std::uint16_t>(pc + 1);
                break;
            case ZpY:
                address = static_cast<std::uint8_t>(read(pc) + y);
                pc = static_cast<std::uint16_t>(pc + 1);
                break;
            case Abs:
                address = static_cast<std::uint16_t>(
                    read(pc) | (read(static_cast<std::uint16_t>(pc + 1)) << 8));
                pc = static_cast<std::uint16_t>(pc + 2);
                break;
            case AbsX:
            case AbsY: {
                const auto base = static_cast<std::uint16_t>(
                    read(pc) | (read(static_cast<std::uint16_t>(pc + 1)) << 8));
                pc = static_cast<std::uint16_t>(pc + 2);
                address = static_cast<std::uint16_t>(base + (info.mode == AbsX ? x : y));
                // Base 0x12F0 plus 0x20 gives 0x1310: the high bytes differ, so an indexed read
                // pays one more cycle. Stores and read-modify-writes have no flag, since their
                // table time is the same whether or not a page is crossed.
                if (info.pageCross && ((base ^ address) & 0xFF00)) ++taken;
                break;
            }
            case Ind: {
                // The pointer's high byte comes from the same page: JMP ($xxFF) wraps.
                const std::uint8_t low = read(pc);
                const std::uint8_t high = read(static_cast<std::uint16_t>(pc + 1));
                const auto pointer = static_cast<std::uint16_t>(low | (high << 8));
                // Adding 1 to the low byte alone drops the carry: for pointer 0x02FF the target's
                // high byte is read from 0x0200, not 0x0300.
                const auto next =
                    static_cast<std::uint16_t>((high << 8) | static_cast<std::uint8_t>(low + 1));
                address = static_cast<std::uint16_t>(read(pointer) | (read(next) << 8));
                pc = static_cast<std::uint16_t>(pc + 2);
                break;
            }
            case IndX: {
                // X is added before the pointer is fetched, and both pointer bytes stay in the
                // zero page: one at 0xFF has its high byte at 0x00.
                const auto zp = static_cast<std::uint8_t>(read(pc) + x);
                pc = static_cast<std::uint16_t>(pc + 1);
                address = static_cast<std::uint16_t>(
                    read(zp) | (read(static_cast<std::uint8_t>(zp + 1)) << 8));
                break;
            }
            case IndY: {
                const std::uint8_t zp = read(pc);
                pc = static_cast<std::uint16_t>(pc + 1);
                // The pointer comes from the unindexed zero-page address; Y is added to the 16-bit
                // result, so here it can carry into the high byte.
                const auto base = static_cast<std::uint16_t>(
                    read(zp) | (read(static_cast<std::uint8_t>(zp + 1)) << 8));
                address = static_cast<std::uint16_t>(base + y);
                if (info.pageCross && ((base ^ address) & 0xFF00)) ++taken;
                break;
            }
        }

        // Stores write on their last cycle; read-modify-writes write the old value on the
        // next-to-last cycle and the new one on the last.
        const std::uint64_t last = start + taken - 1;
        auto store = [&](std::uint8_t value) { writeBus(context, address, value, last); };
        // Both writes reach the bus, so a device at that address sees the old value and then the
        // new one. A 6-cycle INC from cycle 100 writes at 104 and 105. The new value is returned
        // for the undocumented operations that combine it with A.
        auto modify = [&](auto change) {
            const std::uint8_t old = read(address);
            writeBus(context, address, old, last - 1);
            const std::uint8_t value = change(old);
            writeBus(context, address, value, last);
            return value;
        };

        switch (info.op) {
            case Adc:
                adc(read(address));
                break;
            case Sbc:
                // A - m - (1 - C) equals A + ~m + C, so the adder serves for both. With C set,
                // 0x50 - 0x10 is 0x50 + 0xEF + 1 = 0x140: A becomes 0x40 and C stays set, meaning
                // no borrow.
                adc(static_cast<std::uint8_t>(~read(address)));
                break;
            case And:
                a &= read(address);
                setNZ(a);
                break;
            case Ora:
                a |= read(address);
                setNZ(a);
                break;
            case Eor:
                a ^= read(address);
                setNZ(a);
                break;
            case Cmp:
                compare(a, read(address));
                break;
            case Cpx:
                compare(x, read(address));
                break;
            case Cpy:
                compare(y, read(address));
                break;
            case Bit: {
                const std::uint8_t m = read(address);
                // N and V copy bits 7 and 6 of the memory byte itself; just Z depends on A, which
                // is not changed.
                p = static_cast<std::uint8_t>((p & ~(kN | kV | kZ)) | (m & (kN | kV)) |
                                              ((a & m) == 0 ? kZ : 0));
                break;
            }
            case Lda:
                a = read(address);
                setNZ(a);
                break;
            case Ldx:
                x = read(address);
                setNZ(x);
                break;
            case Ldy:
                y = read(address);
                setNZ(y);
                break;
            case Sta:
                store(a);
                break;
            case Stx:
                store(x);
                break;
            case Sty:
                store(y);
                break;
            case Asl:
                modify(asl);
                break;
            case Lsr:
                modify(lsr);
                break;
            case Rol:
                modify(rol);
                break;
            case Ror:
                modify(ror);
                break;
            case Inc:
                modify(increment);
                break;
            case Dec:
                modify(decrement);
                break;
            case AslA:
                a = asl(a);
                break;
            case LsrA:
                a = lsr(a);
                break;
            case RolA:
                a = rol(a);
                break;
            case RorA:
                a = ror(a);
                break;
            case Branch: {
                // Signed, so a branch reaches from -128 to +127 bytes from the instruction after
                // it.
                const auto offset = static_cast<std::int8_t>(read(pc));
                pc = static_cast<std::uint16_t>(pc + 1);
                // For 0xD0 (BNE) the top bits are 3, which picks Z, and bit 5 is clear, so it
                // branches while Z is clear. 0xF0 (BEQ) differs in bit 5 alone and wants Z set.
                const bool set = (p & kBranchFlag[opcode >> 6]) != 0;
                if (set == ((opcode & 0x20) != 0)) {
                    const auto target = static_cast<std::uint16_t>(pc + offset);
                    // The PC already points past the branch, and the page is compared from there:
                    // one extra cycle within the page, two into another. A branch not taken keeps
                    // its 2 cycles.
                    taken += ((pc ^ target) & 0xFF00) ? 2 : 1;
                    pc = target;
                }
                break;
            }
            case Jmp:
                pc = address;
                break;
            case Jsr: {
                // The return address pushed is that of the JSR's last byte: a JSR at 0x8000 pushes
                // 0x8002, and RTS adds the 1 back.
                const auto back = static_cast<std::uint16_t>(pc - 1);
                push(static_cast<std::uint8_t>(back >> 8), start + 3);
                push(static_cast<std::uint8_t>(back), start + 4);
                pc = address;
                break;
            }
            // Low byte first, since JSR pushed the high byte first.
            case Rts: {
                const std::uint8_t low = pull();
                const std::uint8_t high = pull();
                pc = static_cast<std::uint16_t>(((high << 8) | low) + 1);
                break;
            }
            case Brk: {
                // BRK skips a padding byte: it pushes the opcode's address + 2.
                const auto back = static_cast<std::uint16_t>(pc + 1);
                push(static_cast<std::uint8_t>(back >> 8), start + 2);
                push(static_cast<std::uint8_t>(back), start + 3);
                push(p | kB | kU, start + 4);
                p |= kI;
                pc = static_cast<std::uint16_t>(read(0xFFFE) | (read(0xFFFF) << 8));
                break;
            }
            case Rti: {
                // The flags come off first because BRK pushed them last. The address is then used
                // as it stands, without the 1 that RTS adds.
                p = static_cast<std::uint8_t>((pull() & ~kB) | kU);
                const std::uint8_t low = pull();
                const std::uint8_t high = pull();
                pc = static_cast<std::uint16_t>((high << 8) | low);
                break;
            }
            case Pha:
                push(a, start + 2);
                break;
            case Php:
                push(p | kB | kU, start + 2);
                break;
            case Pla:
                a = pull();
                setNZ(a);
                break;
            case Plp:
                // B and the unused bit are not taken from the stack, so the running flags keep the
                // same form whatever byte was pushed.
                p = static_cast<std::uint8_t>((pull() & ~kB) | kU);
                break;
            case Clc:
                p &= ~kC;
                break;
            case Sec:
                p |= kC;
                break;
            case Cli:
                p &= ~kI;
                break;
            case Sei:
                p |= kI;
                break;
            case Cld:
                p &= ~kD;
                break;
            case Sed:
                p |= kD;
                break;
            case Clv:
                p &= ~kV;
                break;
            case Tax:
                x = a;
                setNZ(x);
                break;
            case Tay:
                y = a;
                setNZ(y);
                break;
            case Txa:
                a = x;
                setNZ(a);
                break;
            case Tya:
                a = y;
                setNZ(a);
                break;
            case Tsx:
                x = s;
                setNZ(x);
                break;
            case Txs:
                // The transfer to S changes no flags, unlike the other transfers.
                s = x;
                break;
            case Inx:
                setNZ(++x);
                break;
            case Iny:
                setNZ(++y);
                break;
            case Dex:
                setNZ(--x);
                break;
            case Dey:
                setNZ(--y);
                break;
            case Nop:
                // The address step has already skipped the operand bytes, so the longer forms need
                // nothing more; the addressed byte is not read.
                break;
            case NopRead:
                // The value is dropped, but the access still goes through the bus, where a read
                // may have an effect.
                read(address);
                break;
            case Lax:
                a = x = read(address);
                setNZ(a);
                break;
            case Sax:
                // Stores A AND X and touches neither the registers nor the flags.
                store(a & x);
                break;
            case Las:
                // One value, memory AND S, goes to all three registers, so the stack pointer moves
                // too.
                a = x = s = read(address) & s;
                setNZ(a);
                break;
            case Slo:
                // C comes from the shift and survives, because setNZ leaves it alone; N and Z are
                // then set again from the new A.
                a |= modify(asl);
                setNZ(a);
                break;
            case Rla:
                // The rotate takes in the old C and leaves the outgoing bit there; the AND then
                // decides N and Z.
                a &= modify(rol);
                setNZ(a);
                break;
            case Sre:
                a ^= modify(lsr);
                setNZ(a);
                break;
            case Rra:
                // The bit rotated out becomes the carry of the addition: memory 0x03 with C clear
                // becomes 0x01 and sets C, so A = 0x10 ends as 0x12.
                adc(modify(ror));
                break;
            case Dcp:
                // Compares A with the value already decremented, so C, N and Z come from the
                // comparison.
                compare(a, modify(decrement));
                break;
            case Isc:
                // Subtracts the incremented value, by the same complement as SBC and with the
                // carry as it was before the instruction.
                adc(static_cast<std::uint8_t>(~modify(increment)));
                break;
            case Anc:
                a &= read(address);
                setNZ(a);
                // C copies bit 7 of the result, so it equals N.
                p = static_cast<std::uint8_t>((p & ~kC) | (a >> 7));
                break;
            case Alr:
                a = lsr(a & read(address));
                break;
            // Looks like AND followed by ROR, but takes C from bit 6 of the result and V from bits
            // 6 and 5 differing. A masked value of 0x80 with C set gives 0xC0: bit 6 is 1 and bit
            // 5 is 0, so both C and V are set. The old carry must be used before the flags are
            // replaced.
            case Arr: {
                const std::uint8_t v = a & read(address);
                a = static_cast<std::uint8_t>((v >> 1) | ((p & kC) << 7));
                setNZ(a);
                const std::uint8_t bit6 = (a >> 6) & 1;
                const std::uint8_t bit5 = (a >> 5) & 1;
                p = static_cast<std::uint8_t>((p & ~(kC | kV)) | bit6 | ((bit6 ^ bit5) ? kV : 0));
                break;
            }
            case Sbx: {
                // X becomes (A AND X) - m, with no borrow taken in and V untouched. C is set as in
                // a comparison, here before X is overwritten.
                const std::uint8_t ax = a & x;
                const std::uint8_t m = read(address);
                p = static_cast<std::uint8_t>((p & ~kC) | (ax >= m ? kC : 0));
                x = static_cast<std::uint8_t>(ax - m);
                setNZ(x);
                break;
            }
            case Jam:
                // Back onto the opcode itself, so the saved PC and jamAddress both name the
                // instruction that jammed.
                pc = static_cast<std::uint16_t>(pc - 1);
                cpu.jammed = true;
                cpu.jamAddress = pc;
                end = CpuRunEnd::Jammed;
                break;
        }
        // The break inside the switch leaves just the switch, so the loop needs its own exit. It
        // comes before the addition: a jamming opcode adds no cycles.
        if (end == CpuRunEnd::Jammed) break;
        cycles += taken;
    }

    // The loop's exits all pass through here. Until then the caller's Cpu6502 holds the old
    // registers, so a bus function that looks at it during a run sees stale values.
    cpu.pc = pc;
    cpu.a = a;
    cpu.x = x;
    cpu.y = y;
    cpu.s = s;
    cpu.p = p;
    cpu.cycles = cycles;
    return end;
}

// Makes a call as JSR would, without running anything: the routine's final RTS pulls stopAt - 1,
// adds 1 and lands on stopAt, where runCpu ends. For stopAt 0x5000 the bytes pushed are 0x4F and
// 0xFF. It needs two free stack bytes, leaves A, X, Y and the flags for the caller to set, and
// does not clear a jam.
void callRoutine(Cpu6502& cpu, const CpuBus& bus, std::uint16_t address, std::uint16_t stopAt) {
    const auto back = static_cast<std::uint16_t>(stopAt - 1);
    // High byte first, the order in which RTS expects to pull them. Both writes carry the current
    // cycle, as the call itself takes no time.
    bus.write(bus.context, static_cast<std::uint16_t>(0x0100 | cpu.s),
              static_cast<std::uint8_t>(back >> 8), cpu.cycles);
    --cpu.s;
    bus.write(bus.context, static_cast<std::uint16_t>(0x0100 | cpu.s),
              static_cast<std::uint8_t>(back), cpu.cycles);
    --cpu.s;
    cpu.pc = address;
}

}  // namespace vrc7opl
