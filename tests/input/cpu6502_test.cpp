// The 6502: small programs assembled with ca65, called at $8000 as the NSF player calls a
// routine, whose writes to $9010/$9030 (and, where a case asks, to the stack) come back with the
// cycle of the bus cycle that made them.
#include "input/cpu6502.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/assemble_6502.h"

namespace vrc7opl {

namespace {
using test::assemble6502;
using test::haveCc65;

// The programs are loaded here and their first byte is the entry point.
constexpr std::uint16_t kStart = 0x8000;
// No code is placed there: runCpu stops when the program counter reaches it, before anything is
// executed.
constexpr std::uint16_t kReturn = 0xF000;  // where the routine's final RTS comes back to

// A write as the CPU made it. The cycle counts from 0, so an instruction's last cycle is the sum
// of all cycles so far less one: LDA # (2) and STA absolute (4) put the store on cycle 5.
struct Write {
    std::uint16_t address;
    std::uint8_t value;
    std::uint64_t cycle;
    bool operator==(const Write&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a failed list in 6502 notation
// instead of raw bytes.
void PrintTo(const Write& w, std::ostream* os) {
    // Room for the longest text: 14 characters before the cycle, up to 20 digits, the brace and
    // the terminator make 36.
    char text[40];
    std::snprintf(text, sizeof text, "{$%04X, $%02X, @%llu}", w.address, w.value,
                  static_cast<unsigned long long>(w.cycle));
    *os << text;
}

// 64 KB of RAM; every write lands in it, the ports' (and the stack's, when asked) are kept.
struct TestBus {
    // Zeroed, so that an address no case has set reads 0; DEC on $9030 counts on it to wrap to
    // $FF.
    std::array<std::uint8_t, 0x10000> ram{};
    std::vector<Write> writes;
    bool recordStack = false;
};

// Reads are not recorded, so the tests see them only through the values and cycles of later
// writes.
std::uint8_t readTestBus(void* context, std::uint16_t address) {
    return static_cast<TestBus*>(context)->ram[address];
}

void writeTestBus(void* context, std::uint16_t address, std::uint8_t value, std::uint64_t cycle) {
    auto& bus = *static_cast<TestBus*>(context);
    // The ports store as well, which lets a read-modify-write on $9010 find the value poked there.
    bus.ram[address] = value;
    const bool port = address == 0x9010 || address == 0x9030;
    // Page 1, where the 6502 keeps its stack.
    const bool stack = (address & 0xFF00) == 0x0100;
    if (port || (bus.recordStack && stack)) bus.writes.push_back({address, value, cycle});
}

using Pokes = std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>>;

// The bus holds a pointer to the memory beside it. A copied or moved Machine would still write
// into the old one, so it is made in place and passed by reference.
struct Machine {
    TestBus memory;
    Cpu6502 cpu;
    CpuBus bus{&memory, readTestBus, writeTestBus};
};

// Loads the program at $8000 and the pokes; false (with a failure) when it does not assemble.
bool load(Machine& machine, const std::string& source, const Pokes& pokes = {}) {
    std::string log;
    const auto bytes = assemble6502(source, &log);
    if (!bytes) {
        ADD_FAILURE() << "ca65/ld65 failed:\n" << log << "\n" << source;
        return false;
    }
    for (std::size_t i = 0; i < bytes->size(); ++i) machine.memory.ram[kStart + i] = (*bytes)[i];
    // The pokes come after the program and would overwrite it where the two meet.
    for (const auto& [address, values] : pokes)
        for (std::size_t i = 0; i < values.size(); ++i)
            machine.memory.ram[static_cast<std::uint16_t>(address + i)] = values[i];
    return true;
}

// The writes must list everything recorded, in order. With recordStack that includes the two
// pushes of the call itself.
struct ProgramCase {
    std::string name;  // owned: some cases make theirs in a buffer of the loop
    std::string source;
    std::vector<Write> writes;
    Pokes pokes = {};
    bool recordStack = false;
};

// Each case runs as a routine called at cycle 0 that must return.
void expectCases(const std::vector<ProgramCase>& cases) {
    // The skip returns from this helper only, not from the test that called it. The tests
    // therefore make this call their last statement.
    if (!haveCc65()) GTEST_SKIP() << "ca65/ld65 (cc65) are not installed";
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, so that no memory, flag or cycle count carries over.
        Machine machine;
        machine.memory.recordStack = c.recordStack;
        // load has already reported the failure; the other cases still run.
        if (!load(machine, c.source, c.pokes)) continue;
        callRoutine(machine.cpu, machine.bus, kStart, kReturn);
        // The limit of 10000 cycles keeps a program that never returns from hanging the test: it
        // ends with another result than AtStop.
        EXPECT_EQ(runCpu(machine.cpu, machine.bus, 10000, kReturn), CpuRunEnd::AtStop);
        EXPECT_EQ(machine.memory.writes, c.writes);
    }
}

// callRoutine's two pushes of $EFFF at cycle 0, seen by the cases that record the stack.
const Write kCallHigh{0x01FF, 0xEF, 0};
// RTS adds one to the address it pulls, so $EFFF brings it to $F000. The two pushes take the stack
// pointer from $FF to $FD, and a routine's own first push lands at $01FD.
const Write kCallLow{0x01FE, 0xFF, 0};

// The data the addressing cases read: $0003 (a zero-page index that wraps), $0010, $1234,
// $1239 (indexed in the page), $1303 (indexed across a page), and pointers.
const Pokes kOperands = {
    {0x0003, {0x33}}, {0x0010, {0x11}}, {0x0020, {0x34, 0x12}},
    {0x00FF, {0x34}}, {0x0000, {0x12}}, {0x0030, {0x34, 0x12, 0xFE, 0x12}},
    {0x1234, {0x44}}, {0x1239, {0x55}}, {0x1303, {0x66}},
};

// The store cycle shows what the load took. LDX # (2), LDA absolute,X (4) and STA (4) end on cycle
// 9; from $12FE with X = 5 the sum is $1303, in the next page, and the load's extra cycle moves
// the store to 10.
TEST(Cpu6502, LoadsByAddressingModeTakeTheirCyclesAndThePageCrossPenalty) {
    // Zero-page sums drop the carry: $FE + 5 reads $03 and not $0103. A pointer at $FF takes its
    // low byte $34 from there and its high byte $12 from $00, which makes $1234.
    expectCases({
        {"immediate", "lda #$42\n sta $9010\n rts", {{0x9010, 0x42, 5}}, kOperands},
        {"zero page", "lda $10\n sta $9010\n rts", {{0x9010, 0x11, 6}}, kOperands},
        {"zero page,X wraps in the page",
         "ldx #5\n lda $FE,x\n sta $9010\n rts",
         {{0x9010, 0x33, 9}},
         kOperands},
        {"zero page,Y (LDX) wraps in the page",
         "ldy #5\n ldx $FE,y\n stx $9010\n rts",
         {{0x9010, 0x33, 9}},
         kOperands},
        {"absolute", "lda $1234\n sta $9010\n rts", {{0x9010, 0x44, 7}}, kOperands},
        {"absolute,X in the page",
         "ldx #5\n lda $1234,x\n sta $9010\n rts",
         {{0x9010, 0x55, 9}},
         kOperands},
        {"absolute,X across a page",
         "ldx #5\n lda $12FE,x\n sta $9010\n rts",
         {{0x9010, 0x66, 10}},
         kOperands},
        {"absolute,Y across a page",
         "ldy #5\n lda $12FE,y\n sta $9010\n rts",
         {{0x9010, 0x66, 10}},
         kOperands},
        {"LDY absolute,X across a page",
         "ldx #5\n ldy $12FE,x\n sty $9010\n rts",
         {{0x9010, 0x66, 10}},
         kOperands},
        {"LDX absolute,Y across a page",
         "ldy #5\n ldx $12FE,y\n stx $9010\n rts",
         {{0x9010, 0x66, 10}},
         kOperands},
        {"(zero page,X)",
         "ldx #4\n lda ($1C,x)\n sta $9010\n rts",
         {{0x9010, 0x44, 11}},
         kOperands},
        {"(zero page,X) takes the pointer's high byte from $00",
         "ldx #$FF\n lda ($00,x)\n sta $9010\n rts",
         {{0x9010, 0x44, 11}},
         kOperands},
        {"(zero page),Y in the page",
         "ldy #5\n lda ($30),y\n sta $9010\n rts",
         {{0x9010, 0x55, 10}},
         kOperands},
        {"(zero page),Y across a page",
         "ldy #5\n lda ($32),y\n sta $9010\n rts",
         {{0x9010, 0x66, 11}},
         kOperands},
        {"AND, ORA, EOR",
         "lda #$F0\n and #$3C\n ora #$01\n eor #$FF\n sta $9010\n rts",
         {{0x9010, 0xCE, 11}}},
        {"register transfers, increments and decrements",
         "ldx #$FF\n inx\n txa\n sta $9010\n ldy #0\n dey\n tya\n tax\n dex\n stx $9030\n rts",
         {{0x9010, 0x00, 9}, {0x9030, 0xFE, 23}}},
        {"TSX sees the routine's return address below",
         "tsx\n stx $9010\n rts",
         {{0x9010, 0xFD, 5}}},
    });
}

// An indexed store has no shorter form for staying in the page, unlike a load. $9000 + $10 stays
// in the page and $8FFF + $31 leaves it, and both take 5 cycles: the first ends on 8, and LDX #
// (2) and the second store (5) bring the next to 15.
TEST(Cpu6502, StoresWriteOnTheirLastCycleWhateverThePage) {
    // A zero-page write is not recorded, so the last case loads $02 back and sends it to the port:
    // $F0 + $12 has wrapped to $02.
    expectCases({
        {"STX and STY absolute",
         "ldx #1\n ldy #2\n stx $9010\n sty $9030\n rts",
         {{0x9010, 0x01, 7}, {0x9030, 0x02, 11}}},
        {"STA absolute,X takes 5 in the page and across it",
         "ldx #$10\n lda #$77\n sta $9000,x\n ldx #$31\n sta $8FFF,x\n rts",
         {{0x9010, 0x77, 8}, {0x9030, 0x77, 15}}},
        {"STA absolute,Y", "ldy #$31\n lda #$78\n sta $8FFF,y\n rts", {{0x9030, 0x78, 8}}},
        {"STA (zero page),Y takes 6 in the page and across it",
         "ldy #$10\n lda #$88\n sta ($40),y\n ldy #$31\n sta ($42),y\n rts",
         {{0x9010, 0x88, 9}, {0x9030, 0x88, 17}},
         {{0x0040, {0x00, 0x90, 0xFF, 0x8F}}}},
        {"STA (zero page,X)",
         "ldx #$10\n lda #$99\n sta ($40,x)\n rts",
         {{0x9010, 0x99, 9}},
         {{0x0050, {0x10, 0x90}}}},
        {"STA zero page,X wraps in the page",
         "ldx #$12\n lda #$5A\n sta $F0,x\n lda $02\n sta $9010\n rts",
         {{0x9010, 0x5A, 14}}},
    });
}

// A program that leaves the result in $9010 and P as PHP pushes it in $9030.
std::string withFlags(const std::string& body) {
    // PHP has to come first, because the PLA that fetches the flags back changes N and Z; STA
    // changes none. With B cycles in the body the result is stored on cycle B + 6 and the flags on
    // B + 14.
    return body + "\n php\n sta $9010\n pla\n sta $9030\n rts";
}

// The result and the flags are both checked, since overflow and carry can differ: $50 + $50 = $A0
// sets V without C, while $D0 + $90 gives $60 with both.
TEST(Cpu6502, AddAndSubtractSetCarryAndOverflowAndIgnoreDecimalMode) {
    struct Sum {
        const char* carry;  // a two-cycle instruction before the sum
        // The operand's digits are appended to this text. The raw opcode $EB therefore fits the
        // same format as the mnemonics, as the first byte of a .byte pair.
        const char* op;     // the operation and its immediate operand's prefix
        // flags is P as pushed: $34 is bits 5 and 4 with I, and the result adds to it. $75 is $34
        // with V ($40) and C ($01).
        int a, operand, result, flags;
    };
    // P starts at $24 (I set); PHP adds bits 4 and 5.
    const Sum sums[] = {
        {"clc", "adc #", 0x50, 0x10, 0x60, 0x34},
        {"clc", "adc #", 0x50, 0x50, 0xA0, 0xF4},  // positive + positive = negative: V
        {"clc", "adc #", 0xD0, 0x90, 0x60, 0x75},  // negative + negative = positive: V, C
        {"sec", "adc #", 0xFF, 0x00, 0x00, 0x37},  // carry in: C, Z
        {"sec", "adc #", 0x7F, 0x00, 0x80, 0xF4},
        {"sed", "adc #", 0x09, 0x01, 0x0A, 0x3C},  // D kept in P, the sum stays binary
        {"sec", "sbc #", 0x50, 0xF0, 0x60, 0x34},  // a borrow: C clear
        {"sec", "sbc #", 0x50, 0xB0, 0xA0, 0xF4},  // positive - negative = negative: V
        {"sec", "sbc #", 0xD0, 0x70, 0x60, 0x75},  // negative - positive = positive: V
        {"sec", "sbc #", 0x50, 0x50, 0x00, 0x37},
        {"clc", "sbc #", 0x50, 0x50, 0xFF, 0xB4},        // C clear borrows one more
        {"sed", "sbc #", 0x10, 0x01, 0x0E, 0x3D},        // binary: $10 - 1 - the borrow in
        {"sec", ".byte $EB, ", 0x50, 0x50, 0x00, 0x37},  // the undocumented SBC #
        {"clc", ".byte $EB, ", 0xD0, 0x70, 0x5F, 0x75},
    };
    std::vector<ProgramCase> cases;
    for (const Sum& sum : sums) {
        // Serves as the case's name as well as its code; the case copies it, so the buffer may be
        // reused.
        char body[80];
        std::snprintf(body, sizeof body, "%s\n lda #$%02X\n %s$%02X", sum.carry, sum.a, sum.op,
                      sum.operand);
        // Each body is three instructions of 2 cycles, so one pair of stamps, 12 and 20, fits the
        // whole table.
        cases.push_back({body,
                         withFlags(body),
                         {{0x9010, static_cast<std::uint8_t>(sum.result), 12},
                          {0x9030, static_cast<std::uint8_t>(sum.flags), 20}}});
    }
    expectCases(cases);
}

// A compare is a subtraction that only sets flags. $10 - $90 leaves $80 with a borrow, so N is set
// and C is clear. The write to $9010 shows that A was left alone; it is 0 where the case never
// loaded it. BIT takes N and V from memory, so $01 against $C0 sets both and Z too.
TEST(Cpu6502, ComparesAndBitSetTheirFlags) {
    // P as PHP pushes it lands in $9030; the stamp shows the compare's cycles.
    expectCases({
        {"CMP below: N, no C",
         withFlags("lda #$40\n cmp #$41"),
         {{0x9010, 0x40, 10}, {0x9030, 0xB4, 18}}},
        {"CMP equal: Z, C",
         withFlags("lda #$40\n cmp #$40"),
         {{0x9010, 0x40, 10}, {0x9030, 0x37, 18}}},
        {"CPX above: C",
         withFlags("ldx #$41\n cpx #$40"),
         {{0x9010, 0x00, 10}, {0x9030, 0x35, 18}}},
        {"CPY zero page, the difference's sign: N",
         withFlags("ldy #$10\n cpy $10"),
         {{0x9010, 0x00, 11}, {0x9030, 0xB4, 19}},
         {{0x0010, {0x90}}}},
        {"BIT: N and V from memory, Z from A AND memory",
         withFlags("lda #$01\n bit $10"),
         {{0x9010, 0x01, 11}, {0x9030, 0xF6, 19}},
         {{0x0010, {0xC0}}}},
        {"BIT absolute",
         withFlags("lda #$40\n bit $1234"),
         {{0x9010, 0x40, 12}, {0x9030, 0x74, 20}},
         {{0x1234, {0x40}}}},
    });
}

// The old value goes out one cycle before the new one, so a port sees two writes. ASL absolute
// takes 6 cycles and writes on 4 and 5; the absolute,X forms take 7 whatever the page.
TEST(Cpu6502, ReadModifyWritesWriteTheOldValueThenTheNew) {
    // INC zero page,X writes where nothing is recorded, so its result and its 6 cycles are read
    // from the load and store after it: 2 + 6 + 3 + 4 - 1 = 14.
    expectCases({
        {"ASL absolute: C from bit 7",
         "asl $9010\n php\n pla\n sta $9030\n rts",
         {{0x9010, 0x81, 4}, {0x9010, 0x02, 5}, {0x9030, 0x35, 16}},
         {{0x9010, {0x81}}}},
        {"LSR absolute: C from bit 0, Z",
         "lsr $9010\n php\n pla\n sta $9030\n rts",
         {{0x9010, 0x01, 4}, {0x9010, 0x00, 5}, {0x9030, 0x37, 16}},
         {{0x9010, {0x01}}}},
        {"ROL absolute takes the carry in",
         "sec\n rol $9010\n rts",
         {{0x9010, 0x80, 6}, {0x9010, 0x01, 7}},
         {{0x9010, {0x80}}}},
        {"ROR absolute,X takes 7",
         "sec\n ldx #$10\n ror $9000,x\n rts",
         {{0x9010, 0x02, 9}, {0x9010, 0x81, 10}},
         {{0x9010, {0x02}}}},
        {"INC absolute wraps to 0",
         "inc $9010\n rts",
         {{0x9010, 0xFF, 4}, {0x9010, 0x00, 5}},
         {{0x9010, {0xFF}}}},
        {"DEC absolute,X wraps to $FF",
         "ldx #$20\n dec $9010,x\n rts",
         {{0x9030, 0x00, 7}, {0x9030, 0xFF, 8}}},
        {"INC zero page,X takes 6",
         "ldx #$10\n inc $00,x\n lda $10\n sta $9010\n rts",
         {{0x9010, 0x08, 14}},
         {{0x0010, {0x07}}}},
        {"the accumulator forms",
         "lda #$81\n asl a\n sta $9010\n sec\n ror a\n sta $9030\n rts",
         {{0x9010, 0x02, 7}, {0x9030, 0x81, 15}}},
    });
}

TEST(Cpu6502, BranchesTakeOneMoreWhenTakenAndAnotherAcrossAPage) {
    // One branch opcode with its flag set one way. Each of the eight appears twice, once taken and
    // once not.
    struct Branch {
        const char* setup;  // sets the flag the branch tests
        const char* branch;
        bool taken;
        // Includes the setup, which is 2 cycles, or 3 for BIT zero page: that is why the BVC and
        // BVS rows that use BIT are one later.
        std::uint64_t storeCycle;
    };
    // $10 holds $40, so that BIT sets V.
    const Branch branches[] = {
        {"lda #$01", "bpl", true, 10}, {"lda #$80", "bpl", false, 11},
        {"lda #$80", "bmi", true, 10}, {"lda #$01", "bmi", false, 11},
        {"clv", "bvc", true, 10},      {"bit $10", "bvc", false, 12},
        {"bit $10", "bvs", true, 11},  {"clv", "bvs", false, 11},
        {"clc", "bcc", true, 10},      {"sec", "bcc", false, 11},
        {"sec", "bcs", true, 10},      {"clc", "bcs", false, 11},
        {"lda #$01", "bne", true, 10}, {"lda #$00", "bne", false, 11},
        {"lda #$00", "beq", true, 10}, {"lda #$01", "beq", false, 11},
    };
    // Taken: 3 cycles and X stays 1; not taken: 2, then LDX #2's 2.
    std::vector<ProgramCase> cases;
    std::vector<std::string> names;
    names.reserve(std::size(branches));
    for (const Branch& b : branches) {
        names.push_back(std::string(b.branch) + (b.taken ? " taken" : " not taken"));
        // LDX #2 lies between the branch and its target, so the stored X tells the way taken and
        // the cycle tells its price: 2 + 2 + 3 + 4 - 1 = 10 when taken, 2 + 2 + 2 + 2 + 4 - 1 = 11
        // when not.
        cases.push_back({names.back().c_str(),
                         std::string("ldx #1\n ") + b.setup + "\n " + b.branch +
                             " skip\n ldx #2\nskip: stx $9010\n rts",
                         {{0x9010, static_cast<std::uint8_t>(b.taken ? 1 : 2), b.storeCycle}},
                         {{0x0010, {0x40}}}});
    }
    // The filler byte $02 jams the CPU, so a branch that falls through or lands short never
    // reaches the stop address.
    cases.push_back({"taken in the page: 3",
                     "ldx #1\n bne next\n .byte $02\nnext: stx $9010\n rts",
                     {{0x9010, 0x01, 8}}});
    // LDX #0 sets Z, so BNE falls through to the store.
    cases.push_back(
        {"not taken: 2", "ldx #0\n bne skip\n stx $9010\nskip: rts", {{0x9010, 0x00, 7}}});
    // The page is compared with that of the next instruction: the branch at $8100 is followed by
    // $8102 and goes back to $80F0. LDX (2), JMP (3), the branch (4) and STX (4) end on cycle 12.
    cases.push_back({"taken backward across a page: 4",
                     "ldx #1\n jmp branch\n .res $80F0 - *, $02\nback: stx $9010\n rts\n"
                     " .res $8100 - *, $02\nbranch: bne back",
                     {{0x9010, 0x01, 12}}});
    // The branch sits at $80FC, so the next instruction at $80FE is still in the old page while
    // the target $8102 is not.
    cases.push_back({"taken forward across a page: 4",
                     "ldx #0\n jmp branch\n .res $80FC - *, $02\nbranch: beq forward\n"
                     " .res $8102 - *, $02\nforward: stx $9010\n rts",
                     {{0x9010, 0x00, 12}}});
    expectCases(cases);
}

// The cases that end in true record the stack and so begin with the call's two pushes.
TEST(Cpu6502, JumpsAndTheStack) {
    // The indirect JMP does not carry into the pointer's high byte: $04 from $02FF and $80 from
    // $0200 give $8004, the target. $0300 holds $90, so a carried read would jump to $9004. BRK at
    // $8001 pushes $8003 and so skips the byte after it. RTI uses the pulled address as it is,
    // while RTS adds one, which is why its case pushes the label itself.
    expectCases({
        {"JMP absolute: 3",
         "jmp next\n .byte $02\nnext: lda #1\n sta $9010\n rts",
         {{0x9010, 0x01, 8}}},
        {"JMP ($02FF) takes the high byte from $0200",
         "jmp ($02FF)\n .byte $02\ntarget: lda #1\n sta $9010\n rts",
         {{0x9010, 0x01, 10}},
         {{0x02FF, {0x04}}, {0x0200, {0x80}}, {0x0300, {0x90}}}},
        {"JSR pushes the address of its last byte, high first; RTS comes back after it",
         "jsr sub\n sta $9030\n rts\nsub: lda #7\n sta $9010\n rts",
         {kCallHigh,
          kCallLow,
          {0x01FD, 0x80, 3},
          {0x01FC, 0x02, 4},
          {0x9010, 0x07, 11},
          {0x9030, 0x07, 21}},
         {},
         true},
        {"PHA writes on its third cycle, PLA takes 4",
         "lda #$33\n pha\n lda #0\n pla\n sta $9010\n rts",
         {kCallHigh, kCallLow, {0x01FD, 0x33, 4}, {0x9010, 0x33, 14}},
         {},
         true},
        {"PHP pushes bits 4 and 5 set; PLP keeps bit 5",
         "php\n pla\n sta $9030\n lda #$00\n pha\n plp\n php\n pla\n sta $9010\n rts",
         {kCallHigh,
          kCallLow,
          {0x01FD, 0x34, 2},
          {0x9030, 0x34, 10},
          {0x01FD, 0x00, 15},
          {0x01FD, 0x30, 22},
          {0x9010, 0x30, 30}},
         {},
         true},
        {"BRK pushes PC + 2 and P with bits 4 and 5, sets I, vectors through $FFFE; RTI "
         "comes back with I clear",
         "cli\n brk\n .byte $02\n php\n pla\n sta $9030\n rts\n .res $8010 - *, $02\n"
         "handler: php\n pla\n sta $9010\n rti",
         {kCallHigh,
          kCallLow,
          {0x01FD, 0x80, 4},
          {0x01FC, 0x03, 5},
          {0x01FB, 0x30, 6},
          {0x01FA, 0x34, 11},
          {0x9010, 0x34, 19},
          {0x01FD, 0x30, 28},
          {0x9030, 0x30, 36}},
         {{0xFFFE, {0x10, 0x80}}},
         true},
        {"RTI sets bit 5 and returns to the address pulled",
         "lda #>after\n pha\n lda #<after\n pha\n lda #$00\n pha\n rti\n .byte $02\n"
         "after: php\n pla\n sta $9010\n rts",
         {{0x9010, 0x30, 31}}},
    });
}

// Bit 4 exists only in the byte that is pushed. A pulled $FF therefore leaves $EF in P. This looks
// at the register itself, since PHP would set the bit again and hide the difference.
TEST(Cpu6502, PlpAndRtiLeaveBit4ClearInP) {
    if (!haveCc65()) GTEST_SKIP() << "ca65/ld65 (cc65) are not installed";
    // Both pull $FF as P.
    for (const char* source : {"lda #$FF\n pha\n plp\n rts",
                               "lda #>back\n pha\n lda #<back\n pha\n lda #$FF\n pha\n rti\n"
                               "back: rts"}) {
        // Names the program in any failure, as both pass through the same checks.
        SCOPED_TRACE(source);
        Machine machine;
        if (!load(machine, source)) continue;
        callRoutine(machine.cpu, machine.bus, kStart, kReturn);
        runCpu(machine.cpu, machine.bus, 10000, kReturn);
        EXPECT_EQ(machine.cpu.p, 0xEF);
    }
}

// Most of these join a read-modify-write to an operation on A, so the port shows the old value,
// the new value and then what became of A.
TEST(Cpu6502, UndocumentedOpcodesThatRipsUse) {
    // RRA hands the bit it rotates out to the add: $03 becomes $01 with C set, and $10 + $01 + 1 =
    // $12. ARR turns $FF AND $80 into $40, whose bit 6 gives C and, differing from bit 5, V. AXS
    // takes 2 from A AND X: $0F - 2 = $0D. LAS overwrites S with $66 AND $FD = $64, so its case
    // puts $FD back before RTS, which would otherwise pull its address from the wrong place.
    expectCases({
        {"LAX absolute loads A and X",
         "lax $1234\n stx $9010\n sta $9030\n rts",
         {{0x9010, 0x81, 7}, {0x9030, 0x81, 11}},
         {{0x1234, {0x81}}}},
        {"LAX (zero page),Y across a page: 6",
         "ldy #5\n lax ($32),y\n stx $9010\n rts",
         {{0x9010, 0x66, 11}},
         kOperands},
        {"LAX zero page,Y", "ldy #5\n lax $FE,y\n stx $9010\n rts", {{0x9010, 0x33, 9}}, kOperands},
        {"SAX absolute stores A AND X",
         "lda #$F0\n ldx #$3C\n sax $9010\n rts",
         {{0x9010, 0x30, 7}}},
        {"SAX (zero page,X)",
         "lda #$F0\n ldx #$3C\n sax ($14,x)\n rts",
         {{0x9030, 0x30, 9}},
         {{0x0050, {0x30, 0x90}}}},
        {"DCP decrements, then compares",
         withFlags("lda #$40\n dcp $9030"),
         {{0x9030, 0x41, 6}, {0x9030, 0x40, 7}, {0x9010, 0x40, 14}, {0x9030, 0x37, 22}},
         {{0x9030, {0x41}}}},
        {"ISC increments, then subtracts",
         "sec\n lda #$20\n isc $9010\n sta $9030\n rts",
         {{0x9010, 0x0F, 8}, {0x9010, 0x10, 9}, {0x9030, 0x10, 13}},
         {{0x9010, {0x0F}}}},
        {"SLO absolute,X shifts left, then ORs: 7",
         "lda #$10\n ldx #$10\n slo $9000,x\n sta $9030\n rts",
         {{0x9010, 0x81, 9}, {0x9010, 0x02, 10}, {0x9030, 0x12, 14}},
         {{0x9010, {0x81}}}},
        {"RLA rotates left, then ANDs",
         "sec\n lda #$0F\n rla $9010\n sta $9030\n rts",
         {{0x9010, 0x81, 8}, {0x9010, 0x03, 9}, {0x9030, 0x03, 13}},
         {{0x9010, {0x81}}}},
        {"SRE (zero page),Y shifts right, then EORs: 8",
         "lda #$F0\n ldy #$10\n sre ($40),y\n sta $9030\n rts",
         {{0x9010, 0x03, 10}, {0x9010, 0x01, 11}, {0x9030, 0xF1, 15}},
         {{0x0040, {0x00, 0x90}}, {0x9010, {0x03}}}},
        {"RRA (zero page,X) rotates right, then adds with its carry: 8",
         "sec\n lda #$10\n ldx #$10\n rra ($40,x)\n sta $9030\n rts",
         {{0x9010, 0x02, 12}, {0x9010, 0x81, 13}, {0x9030, 0x91, 17}},
         {{0x0050, {0x10, 0x90}}, {0x9010, {0x02}}}},
        {"RRA passes the bit rotated out to the add",
         "clc\n lda #$10\n rra $9010\n sta $9030\n rts",
         {{0x9010, 0x03, 8}, {0x9010, 0x01, 9}, {0x9030, 0x12, 13}},
         {{0x9010, {0x03}}}},
        {"ANC: AND, then C from bit 7",
         withFlags("lda #$F0\n anc #$80"),
         {{0x9010, 0x80, 10}, {0x9030, 0xB5, 18}}},
        {"ARR: AND, rotate right, C from bit 6, V from bit 6 EOR bit 5",
         withFlags("clc\n lda #$FF\n arr #$80"),
         {{0x9010, 0x40, 12}, {0x9030, 0x75, 20}}},
        {"ARR takes the carry in",
         withFlags("sec\n lda #$FF\n arr #$FF"),
         {{0x9010, 0xFF, 12}, {0x9030, 0xB5, 20}}},
        {"LAS absolute,Y across a page: memory AND S into A, X and S",
         "ldy #5\n las $12FE,y\n sta $9010\n ldx #$FD\n txs\n rts",
         {{0x9010, 0x64, 10}},
         kOperands},
        {"ALR and AXS",
         "lda #$FF\n alr #$03\n sta $9010\n lda #$FF\n ldx #$0F\n axs #$02\n stx $9030\n"
         " rts",
         {{0x9010, 0x01, 7}, {0x9030, 0x0D, 17}}},
    });
}

// Each runs between the loads and a store of A, so the store must still send 1, and its cycle
// gives the time the opcode took.
TEST(Cpu6502, UndocumentedNopsTakeTheirLengthAndCycles) {
    struct Nop {
        // The opcode and its operands as a .byte list, which also names the case.
        const char* bytes;
        // 7 is LDX # (2), LDA # (2) and STA (4) less one. $FC with $12FE and X = 5 crosses a page
        // and takes 5, hence 12.
        std::uint64_t storeCycle;  // 7 + the NOP's cycles
    };
    // A wrong length runs the $FF operand bytes as ISC absolute,X, which writes.
    const Nop nops[] = {
        {"$EA", 9},
        {"$1A", 9},
        {"$FA", 9},
        {"$80, $FF", 9},
        {"$E2, $FF", 9},
        {"$04, $FF", 10},
        {"$14, $FF", 11},
        {"$F4, $FF", 11},
        {"$0C, $34, $12", 11},
        {"$1C, $34, $12", 11},
        {"$FC, $FE, $12", 12},  // absolute,X across a page
        {"$8B, $FF", 9},        // XAA, unstable: nothing but its length here
        {"$9C, $FF, $FF", 12},  // SHY absolute,X
        {"$93, $FF", 13},       // SHA (zero page),Y
    };
    std::vector<ProgramCase> cases;
    for (const Nop& nop : nops)
        cases.push_back({nop.bytes,
                         std::string("ldx #5\n lda #1\n .byte ") + nop.bytes + "\n sta $9010\n rts",
                         {{0x9010, 0x01, nop.storeCycle}}});
    // A wrong length also shifts the STA that follows, so the expected write goes missing.
    expectCases(cases);
}

TEST(Cpu6502, JamOpcodesStopTheCpuForGood) {
    if (!haveCc65()) GTEST_SKIP() << "ca65/ld65 (cc65) are not installed";
    for (int jam : {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2}) {
        char source[80];
        std::snprintf(source, sizeof source, "lda #1\n sta $9010\n .byte $%02X\n sta $9030\n rts",
                      jam);
        SCOPED_TRACE(source);
        Machine machine;
        if (!load(machine, source)) continue;
        // Started directly and not through callRoutine, as the program never gets to its RTS and
        // needs no return address.
        machine.cpu.pc = kStart;
        EXPECT_EQ(runCpu(machine.cpu, machine.bus, 10000, kReturn), CpuRunEnd::Jammed);
        EXPECT_TRUE(machine.cpu.jammed);
        // The jam opcode itself: LDA # takes two bytes and STA absolute three, from $8000.
        EXPECT_EQ(machine.cpu.jamAddress, 0x8005);
        // The two instructions before it; the jam adds no cycles.
        EXPECT_EQ(machine.cpu.cycles, 6u);
        // A later limit does not wake the CPU, and the count stands still.
        EXPECT_EQ(runCpu(machine.cpu, machine.bus, 20000, kReturn), CpuRunEnd::Jammed);
        EXPECT_EQ(machine.cpu.cycles, 6u);
        // Only the store ahead of the jam, none from the one after it.
        EXPECT_EQ(machine.memory.writes, (std::vector<Write>{{0x9010, 0x01, 5}}));
    }
}

TEST(Cpu6502, RunsWholeInstructionsUpToTheCycleOrTheStopAddress) {
    if (!haveCc65()) GTEST_SKIP() << "ca65/ld65 (cc65) are not installed";
    Machine machine;
    // INX (2) and JMP (3): instructions end on cycles 2, 5, 7, 10, ...
    ASSERT_TRUE(load(machine, "loop: inx\n jmp loop"));
    machine.cpu.pc = kStart;
    // The limit falls inside an instruction, which is finished: twenty rounds of 5 make 100 cycles
    // and the next INX ends on 102. That is the 21st INX, with the JMP at $8001 still to come.
    EXPECT_EQ(runCpu(machine.cpu, machine.bus, 101, kReturn), CpuRunEnd::Reached);
    EXPECT_EQ(machine.cpu.cycles, 102u);
    EXPECT_EQ(machine.cpu.x, 21);
    EXPECT_EQ(machine.cpu.pc, 0x8001);
    // Already there: nothing runs.
    EXPECT_EQ(runCpu(machine.cpu, machine.bus, 102, kReturn), CpuRunEnd::Reached);
    EXPECT_EQ(machine.cpu.cycles, 102u);
    // At the stop address it stops before the instruction, cycles to spare or not.
    EXPECT_EQ(runCpu(machine.cpu, machine.bus, 1000, 0x8001), CpuRunEnd::AtStop);
    // Both conditions hold here, the cycle reached and the address too, and the address decides
    // the result.
    EXPECT_EQ(runCpu(machine.cpu, machine.bus, 102, 0x8001), CpuRunEnd::AtStop);
    EXPECT_EQ(machine.cpu.cycles, 102u);
    // One JMP of 3 cycles brings it to $8000, so the count goes from 102 to 105.
    EXPECT_EQ(runCpu(machine.cpu, machine.bus, 1000, 0x8000), CpuRunEnd::AtStop);
    EXPECT_EQ(machine.cpu.cycles, 105u);
}

// No program is assembled, so this runs without cc65 too.
TEST(Cpu6502, CallRoutinePushesTheStopAddressLessOneAndAddsNoCycles) {
    Machine machine;
    machine.memory.recordStack = true;
    // Neither the count nor the stack pointer below is a starting value, so a call that reset
    // either would show.
    machine.cpu.cycles = 500;
    machine.cpu.s = 0xF0;
    callRoutine(machine.cpu, machine.bus, 0x8123, 0x4400);
    EXPECT_EQ(machine.cpu.pc, 0x8123);
    // Two bytes pushed: from $F0 down to $EE, the next free place.
    EXPECT_EQ(machine.cpu.s, 0xEE);
    EXPECT_EQ(machine.cpu.cycles, 500u);
    // $4400 - 1 = $43FF, high byte first. Both pushes carry the present cycle, 500, as the call
    // takes no time.
    EXPECT_EQ(machine.memory.writes,
              (std::vector<Write>{{0x01F0, 0x43, 500}, {0x01EF, 0xFF, 500}}));
}

}  // namespace

}  // namespace vrc7opl
