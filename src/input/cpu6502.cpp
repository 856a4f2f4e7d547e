/*
 * Interprets 6502 code one whole instruction at a time over the caller's bus, until a cycle count,
 * a stop address or a jamming opcode ends the run. runCpu picks the timed or untimed loop, which
 * copies the registers into a Run, then looks up, locates, executes and charges each opcode, and
 * copies the registers back at the end. A bus callback therefore finds the Cpu6502 as it was
 * before the run. callRoutine prepares a call from outside and belongs before a runCpu given the
 * same stopAt.
 */
#include "input/cpu6502.h"

#include <array>

#include "input/cpu6502_opcodes.h"

namespace vrc7opl {

namespace {

using namespace opcodes;

// The bits lie as in the status byte on the stack. C must stay bit 0: the arithmetic and shifts
// use p & kC as the number 0 or 1.
constexpr std::uint8_t kC = 0x01;
constexpr std::uint8_t kZ = 0x02;
constexpr std::uint8_t kI = 0x04;
constexpr std::uint8_t kD = 0x08;
// B and U matter only on the stack: PHP and BRK push both set, while PLP and RTI clear B and set
// U.
constexpr std::uint8_t kB = 0x10;
constexpr std::uint8_t kU = 0x20;
constexpr std::uint8_t kV = 0x40;
constexpr std::uint8_t kN = 0x80;

// The flag each branch tests, by the opcode's top two bits (BPL/BMI, BVC/BVS, BCC/BCS,
// BNE/BEQ); bit 5 says whether it branches on set or clear.
constexpr std::array<std::uint8_t, 4> kBranchFlag = {kN, kV, kC, kZ};

// A run of the CPU: its registers and the bus, and the instruction under way. It lives in one
// local for the run, so that the bus calls do not force the registers back to memory.
struct Run {
    void* context;
    std::uint8_t (*readBus)(void* context, std::uint16_t address);
    void (*writeBus)(void* context, std::uint16_t address, std::uint8_t value, std::uint64_t cycle);
    std::uint16_t pc;
    std::uint8_t a, x, y, s, p;
    std::uint64_t cycles;
    bool jammed = false;

    // The instruction under way: its opcode, its first cycle, where its operand lies and the
    // cycles it takes with its penalties.
    std::uint8_t opcode = 0;
    std::uint64_t start = 0;
    std::uint16_t address = 0;
    // Begins as the table's count. Page-cross penalties must be added before execute, because
    // store and modify date their writes from it.
    unsigned taken = 0;

    std::uint8_t read(std::uint16_t at) const { return readBus(context, at); }
    std::uint8_t fetch() {
        const std::uint8_t byte = read(pc);
        pc = static_cast<std::uint16_t>(pc + 1);
        return byte;
    }

    void locateOperand(Mode mode, bool pageCross);
    void execute(Op op);

    // The arithmetic and the shifts, shared by the documented opcodes and the undocumented
    // ones built of them.
    void setNZ(std::uint8_t value) {
        p = static_cast<std::uint8_t>((p & ~(kN | kZ)) | (value & kN) | (value == 0 ? kZ : 0));
    }
    // Adds in binary whatever D says, as the 2A03 does. V is set when both operands share a sign
    // that the result lacks: 0x50 + 0x50 gives 0xA0, so V and N are set and C is clear.
    void adc(std::uint8_t m) {
        const unsigned sum = a + m + (p & kC);
        const auto result = static_cast<std::uint8_t>(sum);
        p = static_cast<std::uint8_t>((p & ~(kC | kV)) | (sum > 0xFF ? kC : 0) |
                                      ((~(a ^ m) & (a ^ result) & 0x80) ? kV : 0));
        a = result;
        setNZ(a);
    }
    // C means "no borrow" and V is left alone. Comparing 0x10 with 0x20 clears C, and the
    // difference 0xF0 sets N.
    void compare(std::uint8_t reg, std::uint8_t m) {
        p = static_cast<std::uint8_t>((p & ~kC) | (reg >= m ? kC : 0));
        setNZ(static_cast<std::uint8_t>(reg - m));
    }
    std::uint8_t asl(std::uint8_t v) {
        // The outgoing bit goes to C first, since the shift below discards it.
        p = static_cast<std::uint8_t>((p & ~kC) | (v >> 7));
        v = static_cast<std::uint8_t>(v << 1);
        setNZ(v);
        return v;
    }
    std::uint8_t lsr(std::uint8_t v) {
        p = static_cast<std::uint8_t>((p & ~kC) | (v & 1));
        v = static_cast<std::uint8_t>(v >> 1);
        setNZ(v);
        return v;
    }
    std::uint8_t rol(std::uint8_t v) {
        // The old carry is saved before C is overwritten, as it becomes the new bit 0: 0x80 with C
        // set turns into 0x01, with C set again.
        const std::uint8_t carry = p & kC;
        p = static_cast<std::uint8_t>((p & ~kC) | (v >> 7));
        v = static_cast<std::uint8_t>((v << 1) | carry);
        setNZ(v);
        return v;
    }
    std::uint8_t ror(std::uint8_t v) {
        // Same order as in rol, with the old carry entering at bit 7: 0x01 with C set becomes
        // 0x80, and C stays set.
        const std::uint8_t carry = p & kC;
        p = static_cast<std::uint8_t>((p & ~kC) | (v & 1));
        v = static_cast<std::uint8_t>((v >> 1) | (carry << 7));
        setNZ(v);
        return v;
    }
    // DCP and ISC set N and Z again after these.
    std::uint8_t increment(std::uint8_t v) {
        v = static_cast<std::uint8_t>(v + 1);
        setNZ(v);
        return v;
    }
    std::uint8_t decrement(std::uint8_t v) {
        v = static_cast<std::uint8_t>(v - 1);
        setNZ(v);
        return v;
    }

    // Stores write on their last cycle; read-modify-writes write the old value on the
    // next-to-last cycle and the new one on the last.
    std::uint64_t lastCycle() const { return start + taken - 1; }
    // A four-cycle store begun at cycle 100 writes at cycle 103.
    void store(std::uint8_t value) { writeBus(context, address, value, lastCycle()); }
    // The bus sees both writes: a six-cycle instruction begun at 100 writes the old value at 104
    // and the new one at 105. The new value is returned for the undocumented opcodes that go on to
    // combine it with A.
    template <std::uint8_t (Run::*change)(std::uint8_t)>
    std::uint8_t modify() {
        const std::uint8_t old = read(address);
        writeBus(context, address, old, lastCycle() - 1);
        const std::uint8_t value = (this->*change)(old);
        writeBus(context, address, value, lastCycle());
        return value;
    }

    // S names the next free byte of page 1, so the write comes before the decrement. S is a byte
    // and wraps: a push at S = 0 writes 0x0100 and leaves S at 0xFF. The caller gives the cycle
    // because one instruction may push several bytes.
    void push(std::uint8_t value, std::uint64_t cycle) {
        writeBus(context, static_cast<std::uint16_t>(0x0100 | s), value, cycle);
        --s;
    }
    std::uint8_t pull() {
        ++s;
        return read(static_cast<std::uint16_t>(0x0100 | s));
    }
};

// Addressing: sets `address` from the operand bytes after the opcode and moves the PC past
// them; an indexed read across a page adds its cycle to `taken`.
inline void Run::locateOperand(Mode mode, bool pageCross) {
    switch (mode) {
        // Rel leaves its offset byte unread; the branch in execute fetches it.
        case Imp:
        case Rel:
            break;
        case Imm:
            // The operand is the byte in the instruction itself, so execute can read it through
            // `address` as in the other modes.
            address = pc;
            pc = static_cast<std::uint16_t>(pc + 1);
            break;
        case Zp:
            address = fetch();
            break;
        case ZpX:
            // The cast keeps the sum in page zero: 0xF0 + 0x20 gives 0x10, not 0x0110.
            address = static_cast<std::uint8_t>(fetch() + x);
            break;
        case ZpY:
            address = static_cast<std::uint8_t>(fetch() + y);
            break;
        case Abs:
            address = static_cast<std::uint16_t>(read(pc) |
                                                 (read(static_cast<std::uint16_t>(pc + 1)) << 8));
            pc = static_cast<std::uint16_t>(pc + 2);
            break;
        case AbsX:
        case AbsY: {
            const auto base = static_cast<std::uint16_t>(
                read(pc) | (read(static_cast<std::uint16_t>(pc + 1)) << 8));
            pc = static_cast<std::uint16_t>(pc + 2);
            address = static_cast<std::uint16_t>(base + (mode == AbsX ? x : y));
            // 0x20F0 + 0x20 = 0x2110 changes the high byte and costs a cycle, but only for opcodes
            // whose table entry asks for it.
            if (pageCross && ((base ^ address) & 0xFF00)) ++taken;
            break;
        }
        case Ind: {
            // The pointer's high byte comes from the same page: JMP ($xxFF) wraps.
            const std::uint8_t low = read(pc);
            const std::uint8_t high = read(static_cast<std::uint16_t>(pc + 1));
            const auto pointer = static_cast<std::uint16_t>(low | (high << 8));
            // For JMP ($02FF) the low byte comes from 0x02FF and the high byte from 0x0200.
            const auto next =
                static_cast<std::uint16_t>((high << 8) | static_cast<std::uint8_t>(low + 1));
            address = static_cast<std::uint16_t>(read(pointer) | (read(next) << 8));
            pc = static_cast<std::uint16_t>(pc + 2);
            break;
        }
        case IndX: {
            // X is added before the pointer is read, and both pointer bytes stay in page zero: one
            // at 0xFF takes its high byte from 0x00.
            const auto zp = static_cast<std::uint8_t>(fetch() + x);
            address = static_cast<std::uint16_t>(read(zp) |
                                                 (read(static_cast<std::uint8_t>(zp + 1)) << 8));
            break;
        }
        case IndY: {
            const std::uint8_t zp = fetch();
            const auto base = static_cast<std::uint16_t>(
                read(zp) | (read(static_cast<std::uint8_t>(zp + 1)) << 8));
            // Y is added after the pointer is read, so here the sum can leave the page.
            address = static_cast<std::uint16_t>(base + y);
            if (pageCross && ((base ^ address) & 0xFF00)) ++taken;
            break;
        }
    }
}

// Operations: what the opcode does with its operand, once it is located.
inline void Run::execute(Op op) {
    switch (op) {
        case Adc:
            adc(read(address));
            break;
        case Sbc:
            // A - M - (1 - C) equals A + ~M + C, so adc sets every flag rightly. 5 - 3 with C set
            // is 0x05 + 0xFC + 1 = 0x102: result 2, C set for no borrow.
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
            // N and V are bits 7 and 6 of the operand itself; only Z depends on A, which is not
            // changed.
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
            modify<&Run::asl>();
            break;
        case Lsr:
            modify<&Run::lsr>();
            break;
        case Rol:
            modify<&Run::rol>();
            break;
        case Ror:
            modify<&Run::ror>();
            break;
        case Inc:
            modify<&Run::increment>();
            break;
        case Dec:
            modify<&Run::decrement>();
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
        case Bpl:
        case Bmi:
        case Bvc:
        case Bvs:
        case Bcc:
        case Bcs:
        case Bne:
        case Beq: {
            // Fetched before the test, so that a branch not taken also moves past its offset, and
            // the target counts from the next instruction.
            const auto offset = static_cast<std::int8_t>(fetch());
            // BNE is 0xD0: its top bits, 3, select Z, and its clear bit 5 means it branches when Z
            // is clear.
            const bool set = (p & kBranchFlag[opcode >> 6]) != 0;
            if (set == ((opcode & 0x20) != 0)) {
                const auto target = static_cast<std::uint16_t>(pc + offset);
                // A taken branch costs one extra cycle, or two when the target lies on another
                // page than the next instruction.
                taken += ((pc ^ target) & 0xFF00) ? 2 : 1;
                pc = target;
            }
            break;
        }
        case Jmp:
            pc = address;
            break;
        case Jsr: {
            // The PC is already past the operand, and the address pushed is that of JSR's last
            // byte; RTS adds the 1 back. A JSR at 0x8000 pushes 0x80, then 0x02, and returns to
            // 0x8003.
            const auto back = static_cast<std::uint16_t>(pc - 1);
            push(static_cast<std::uint8_t>(back >> 8), start + 3);
            push(static_cast<std::uint8_t>(back), start + 4);
            pc = address;
            break;
        }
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
            // Status comes off first, the reverse of BRK's pushes. The address is used as it is,
            // without the 1 that RTS adds.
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
            // Unlike the other transfers, this one leaves the flags alone.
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
            break;
        case NopR:
            // The value is dropped, but the bus still sees the read.
            read(address);
            break;
        case Lax:
            a = x = read(address);
            setNZ(a);
            break;
        case Sax:
            store(a & x);
            break;
        case Las:
            // The operand ANDed with S goes into S, X and A alike.
            a = x = s = read(address) & s;
            setNZ(a);
            break;
        case Slo:
            a |= modify<&Run::asl>();
            // modify set N and Z from the shifted memory byte; they must describe A instead. C
            // stays as the shift left it. RLA and SRE work the same way.
            setNZ(a);
            break;
        case Rla:
            a &= modify<&Run::rol>();
            setNZ(a);
            break;
        case Sre:
            a ^= modify<&Run::lsr>();
            setNZ(a);
            break;
        case Rra:
            // The bit that ror shifts into C is the carry adc then adds: memory 0x03 with C clear
            // becomes 0x01 with C set, and A = 0x10 ends as 0x12.
            adc(modify<&Run::ror>());
            break;
        case Dcp:
            compare(a, modify<&Run::decrement>());
            break;
        case Isc:
            // Increments memory, then subtracts the new value from A as SBC does, using the C from
            // before, which increment leaves alone.
            adc(static_cast<std::uint8_t>(~modify<&Run::increment>()));
            break;
        case Anc:
            a &= read(address);
            setNZ(a);
            // C copies bit 7 of the result, as if it had been shifted left.
            p = static_cast<std::uint8_t>((p & ~kC) | (a >> 7));
            break;
        case Alr:
            a = lsr(a & read(address));
            break;
        case Arr: {
            const std::uint8_t v = a & read(address);
            // Rotated here rather than by ror, because C and V come from bits 6 and 5 of the
            // result, not from the bit shifted out. With v = 0x80 and C clear, A becomes 0x40, and
            // both C and V are set.
            a = static_cast<std::uint8_t>((v >> 1) | ((p & kC) << 7));
            setNZ(a);
            const std::uint8_t bit6 = (a >> 6) & 1;
            const std::uint8_t bit5 = (a >> 5) & 1;
            p = static_cast<std::uint8_t>((p & ~(kC | kV)) | bit6 | ((bit6 ^ bit5) ? kV : 0));
            break;
        }
        case Sbx: {
            const std::uint8_t ax = a & x;
            const std::uint8_t m = read(address);
            // Subtracts without a borrow from C, as a compare does, and leaves V alone.
            p = static_cast<std::uint8_t>((p & ~kC) | (ax >= m ? kC : 0));
            x = static_cast<std::uint8_t>(ax - m);
            setNZ(x);
            break;
        }
        case Jam:
            // Undoes the step made by fetch, so that the PC, and with it jamAddress, points at the
            // jamming opcode.
            pc = static_cast<std::uint16_t>(pc - 1);
            jammed = true;
            break;
    }
}

// The run loop, with the timing shared (`timed`) or without it, which costs nothing then.
template <bool timed>
CpuRunEnd runLoop(Cpu6502& cpu, const CpuBus& bus, std::uint64_t until, std::uint16_t stopAt) {
    // Filled by position: the order must match Run's first members, and the compiler would not
    // notice two swapped byte registers.
    Run run{bus.context, bus.read, bus.write, cpu.pc, cpu.a,
            cpu.x,       cpu.y,    cpu.s,     cpu.p,  cpu.cycles};
    CpuTiming* const timing = bus.timing;
    CpuRunEnd end = CpuRunEnd::Reached;
    for (;;) {
        // Tested before the cycle limit, so AtStop wins when both hold. The instruction at stopAt
        // is not run, even when the run begins there.
        if (run.pc == stopAt) {
            end = CpuRunEnd::AtStop;
            break;
        }
        // Instructions are never split: with `until` at 100, a four-cycle one begun at 99 still
        // runs and leaves the count at 103.
        if (run.cycles >= until) break;
        run.start = run.cycles;
        run.opcode = run.fetch();
        const OpInfo info = kOps[run.opcode];
        run.taken = info.cycles;
        // Set before any operand is read, so bus callbacks can date their access by it. It leaves
        // out page-cross and branch penalties.
        if constexpr (timed) timing->accessCycle = run.start + info.cycles - 1;
        run.address = 0;
        run.locateOperand(info.mode, info.pageCross);
        run.execute(info.op);
        // Leaves before the cycles are added, so the jamming opcode costs none.
        if (run.jammed) {
            cpu.jammed = true;
            cpu.jamAddress = run.pc;
            end = CpuRunEnd::Jammed;
            break;
        }
        run.cycles += run.taken;
        if constexpr (timed) {
            // Stall cycles left by the bus side lengthen the instruction just finished; clearing
            // them keeps them from being charged again.
            run.cycles += timing->stallCycles;
            timing->stallCycles = 0;
        }
    }

    cpu.pc = run.pc;
    cpu.a = run.a;
    cpu.x = run.x;
    cpu.y = run.y;
    cpu.s = run.s;
    cpu.p = run.p;
    cpu.cycles = run.cycles;
    return end;
}
}  // namespace

CpuRunEnd runCpu(Cpu6502& cpu, const CpuBus& bus, std::uint64_t until, std::uint16_t stopAt) {
    // Later calls return at once and change nothing for as long as the flag stays set.
    if (cpu.jammed) return CpuRunEnd::Jammed;
    return bus.timing != nullptr ? runLoop<true>(cpu, bus, until, stopAt)
                                 : runLoop<false>(cpu, bus, until, stopAt);
}

void callRoutine(Cpu6502& cpu, const CpuBus& bus, std::uint16_t address, std::uint16_t stopAt) {
    // Pushes what a JSR would, so the routine's final RTS lands on stopAt and ends the run: for
    // 0x5000 the bytes are 0x4F and 0xFF. Both writes carry the current cycle, and the call itself
    // takes no time.
    const auto back = static_cast<std::uint16_t>(stopAt - 1);
    bus.write(bus.context, static_cast<std::uint16_t>(0x0100 | cpu.s),
              static_cast<std::uint8_t>(back >> 8), cpu.cycles);
    --cpu.s;
    bus.write(bus.context, static_cast<std::uint16_t>(0x0100 | cpu.s),
              static_cast<std::uint8_t>(back), cpu.cycles);
    --cpu.s;
    cpu.pc = address;
}

}  // namespace vrc7opl
