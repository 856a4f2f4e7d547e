#pragma once

// The 6502's opcode matrix, as the CPU decodes it: row = the opcode's high nibble, column = its
// low nibble. Three matrices (what it does, where its operand lies, the cycles it takes) that
// read like the tables in any 6502 reference; kOps joins them.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vrc7opl::opcodes {

// What an opcode does, apart from where its operand lies.
// clang-format off
enum class Op : std::uint8_t {
    Adc, And, Asl, AslA, Bcc, Bcs, Beq, Bit, Bmi, Bne, Bpl, Brk, Bvc, Bvs, Clc, Cld, Cli, Clv,
    Cmp, Cpx, Cpy, Dec, Dex, Dey, Eor, Inc, Inx, Iny, Jmp, Jsr, Lda, Ldx, Ldy, Lsr, LsrA, Nop,
    NopR, Ora, Pha, Php, Pla, Plp, Rol, RolA, Ror, RorA, Rti, Rts, Sbc, Sec, Sed, Sei, Sta, Stx,
    Sty, Tax, Tay, Tsx, Txa, Txs, Tya,
    // The stable undocumented ones that NSF rips use. NopR is a NOP that reads its operand.
    Alr, Anc, Arr, Dcp, Isc, Las, Lax, Rla, Rra, Sax, Sbx, Slo, Sre,
    Jam,
};
// clang-format on

// Where the operand lies. Imp covers the accumulator forms too; Rel leaves the offset at the PC.
enum class Mode : std::uint8_t { Imp, Imm, Zp, ZpX, ZpY, Abs, AbsX, AbsY, Ind, IndX, IndY, Rel };

using enum Op;
using enum Mode;

// The unstable undocumented opcodes (XAA, LXA, SHA, SHX, SHY, TAS) are Nop: they do nothing
// here but take their length and time.
// clang-format off
constexpr std::array<Op, 256> kOperation = {
//    0     1     2     3     4     5     6     7     8     9     A     B     C     D     E     F
/*0*/ Brk,  Ora,  Jam,  Slo,  NopR, Ora,  Asl,  Slo,  Php,  Ora,  AslA, Anc,  NopR, Ora,  Asl,  Slo,
/*1*/ Bpl,  Ora,  Jam,  Slo,  NopR, Ora,  Asl,  Slo,  Clc,  Ora,  Nop,  Slo,  NopR, Ora,  Asl,  Slo,
/*2*/ Jsr,  And,  Jam,  Rla,  Bit,  And,  Rol,  Rla,  Plp,  And,  RolA, Anc,  Bit,  And,  Rol,  Rla,
/*3*/ Bmi,  And,  Jam,  Rla,  NopR, And,  Rol,  Rla,  Sec,  And,  Nop,  Rla,  NopR, And,  Rol,  Rla,
/*4*/ Rti,  Eor,  Jam,  Sre,  NopR, Eor,  Lsr,  Sre,  Pha,  Eor,  LsrA, Alr,  Jmp,  Eor,  Lsr,  Sre,
/*5*/ Bvc,  Eor,  Jam,  Sre,  NopR, Eor,  Lsr,  Sre,  Cli,  Eor,  Nop,  Sre,  NopR, Eor,  Lsr,  Sre,
/*6*/ Rts,  Adc,  Jam,  Rra,  NopR, Adc,  Ror,  Rra,  Pla,  Adc,  RorA, Arr,  Jmp,  Adc,  Ror,  Rra,
/*7*/ Bvs,  Adc,  Jam,  Rra,  NopR, Adc,  Ror,  Rra,  Sei,  Adc,  Nop,  Rra,  NopR, Adc,  Ror,  Rra,
/*8*/ NopR, Sta,  NopR, Sax,  Sty,  Sta,  Stx,  Sax,  Dey,  NopR, Txa,  Nop,  Sty,  Sta,  Stx,  Sax,
/*9*/ Bcc,  Sta,  Jam,  Nop,  Sty,  Sta,  Stx,  Sax,  Tya,  Sta,  Txs,  Nop,  Nop,  Sta,  Nop,  Nop,
/*A*/ Ldy,  Lda,  Ldx,  Lax,  Ldy,  Lda,  Ldx,  Lax,  Tay,  Lda,  Tax,  Nop,  Ldy,  Lda,  Ldx,  Lax,
/*B*/ Bcs,  Lda,  Jam,  Lax,  Ldy,  Lda,  Ldx,  Lax,  Clv,  Lda,  Tsx,  Las,  Ldy,  Lda,  Ldx,  Lax,
/*C*/ Cpy,  Cmp,  NopR, Dcp,  Cpy,  Cmp,  Dec,  Dcp,  Iny,  Cmp,  Dex,  Sbx,  Cpy,  Cmp,  Dec,  Dcp,
/*D*/ Bne,  Cmp,  Jam,  Dcp,  NopR, Cmp,  Dec,  Dcp,  Cld,  Cmp,  Nop,  Dcp,  NopR, Cmp,  Dec,  Dcp,
/*E*/ Cpx,  Sbc,  NopR, Isc,  Cpx,  Sbc,  Inc,  Isc,  Inx,  Sbc,  Nop,  Sbc,  Cpx,  Sbc,  Inc,  Isc,
/*F*/ Beq,  Sbc,  Jam,  Isc,  NopR, Sbc,  Inc,  Isc,  Sed,  Sbc,  Nop,  Isc,  NopR, Sbc,  Inc,  Isc,
};

constexpr std::array<Mode, 256> kMode = {
//    0     1     2     3     4     5     6     7     8     9     A     B     C     D     E     F
/*0*/ Imp,  IndX, Imp,  IndX, Zp,   Zp,   Zp,   Zp,   Imp,  Imm,  Imp,  Imm,  Abs,  Abs,  Abs,  Abs,
/*1*/ Rel,  IndY, Imp,  IndY, ZpX,  ZpX,  ZpX,  ZpX,  Imp,  AbsY, Imp,  AbsY, AbsX, AbsX, AbsX, AbsX,
/*2*/ Abs,  IndX, Imp,  IndX, Zp,   Zp,   Zp,   Zp,   Imp,  Imm,  Imp,  Imm,  Abs,  Abs,  Abs,  Abs,
/*3*/ Rel,  IndY, Imp,  IndY, ZpX,  ZpX,  ZpX,  ZpX,  Imp,  AbsY, Imp,  AbsY, AbsX, AbsX, AbsX, AbsX,
/*4*/ Imp,  IndX, Imp,  IndX, Zp,   Zp,   Zp,   Zp,   Imp,  Imm,  Imp,  Imm,  Abs,  Abs,  Abs,  Abs,
/*5*/ Rel,  IndY, Imp,  IndY, ZpX,  ZpX,  ZpX,  ZpX,  Imp,  AbsY, Imp,  AbsY, AbsX, AbsX, AbsX, AbsX,
/*6*/ Imp,  IndX, Imp,  IndX, Zp,   Zp,   Zp,   Zp,   Imp,  Imm,  Imp,  Imm,  Ind,  Abs,  Abs,  Abs,
/*7*/ Rel,  IndY, Imp,  IndY, ZpX,  ZpX,  ZpX,  ZpX,  Imp,  AbsY, Imp,  AbsY, AbsX, AbsX, AbsX, AbsX,
/*8*/ Imm,  IndX, Imm,  IndX, Zp,   Zp,   Zp,   Zp,   Imp,  Imm,  Imp,  Imm,  Abs,  Abs,  Abs,  Abs,
/*9*/ Rel,  IndY, Imp,  IndY, ZpX,  ZpX,  ZpY,  ZpY,  Imp,  AbsY, Imp,  AbsY, AbsX, AbsX, AbsY, AbsY,
/*A*/ Imm,  IndX, Imm,  IndX, Zp,   Zp,   Zp,   Zp,   Imp,  Imm,  Imp,  Imm,  Abs,  Abs,  Abs,  Abs,
/*B*/ Rel,  IndY, Imp,  IndY, ZpX,  ZpX,  ZpY,  ZpY,  Imp,  AbsY, Imp,  AbsY, AbsX, AbsX, AbsY, AbsY,
/*C*/ Imm,  IndX, Imm,  IndX, Zp,   Zp,   Zp,   Zp,   Imp,  Imm,  Imp,  Imm,  Abs,  Abs,  Abs,  Abs,
/*D*/ Rel,  IndY, Imp,  IndY, ZpX,  ZpX,  ZpX,  ZpX,  Imp,  AbsY, Imp,  AbsY, AbsX, AbsX, AbsX, AbsX,
/*E*/ Imm,  IndX, Imm,  IndX, Zp,   Zp,   Zp,   Zp,   Imp,  Imm,  Imp,  Imm,  Abs,  Abs,  Abs,  Abs,
/*F*/ Rel,  IndY, Imp,  IndY, ZpX,  ZpX,  ZpX,  ZpX,  Imp,  AbsY, Imp,  AbsY, AbsX, AbsX, AbsX, AbsX,
};

// Without the page-cross and branch penalties.
constexpr std::array<std::uint8_t, 256> kCycles = {
//    0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
/*0*/ 7, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6,
/*1*/ 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
/*2*/ 6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6,
/*3*/ 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
/*4*/ 6, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6,
/*5*/ 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
/*6*/ 6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6,
/*7*/ 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
/*8*/ 2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,
/*9*/ 2, 6, 2, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5,
/*A*/ 2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,
/*B*/ 2, 5, 2, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4,
/*C*/ 2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,
/*D*/ 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
/*E*/ 2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,
/*F*/ 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
};
// clang-format on

// An indexed read that crosses a page takes one cycle more; stores and read-modify-writes
// always take it, and it is counted in their cycles.
constexpr bool onlyReads(Op op) {
    switch (op) {
        case Adc:
        case And:
        case Cmp:
        case Eor:
        case Las:
        case Lax:
        case Lda:
        case Ldx:
        case Ldy:
        case NopR:
        case Ora:
        case Sbc:
            return true;
        default:
            return false;
    }
}

struct OpInfo {
    Op op;
    Mode mode;
    std::uint8_t cycles;  // without the page-cross and branch penalties
    bool pageCross;       // an indexed read that crosses a page takes one cycle more
};

constexpr std::array<OpInfo, 256> kOps = [] {
    std::array<OpInfo, 256> ops{};
    for (std::size_t opcode = 0; opcode < ops.size(); ++opcode) {
        const Op op = kOperation[opcode];
        const Mode mode = kMode[opcode];
        const bool indexed = mode == AbsX || mode == AbsY || mode == IndY;
        ops[opcode] = {op, mode, kCycles[opcode], indexed && onlyReads(op)};
    }
    return ops;
}();

}  // namespace vrc7opl::opcodes
