// The memory an NSF's program runs in: RAM and its mirrors, the banks, the console's
// registers, the VRC7's ports, and the notes of sound hardware that is not heard.
#include "input/nsf_memory.h"

#include <gtest/gtest.h>

#include "support/nsf_builder.h"

namespace vrc7opl {

namespace {
using test::Bytes;
using test::NsfBuilder;

struct Loaded {
    NsfImage image;
    Bytes file;
    NsfMemory memory;
};

Loaded loaded(const NsfBuilder& nsf) {
    Loaded out;
    out.file = nsf.bytes();
    auto parsed = parseNsf(out.file, true);
    if (const auto* failure = std::get_if<Failure>(&parsed)) ADD_FAILURE() << failure->message;
    out.image = std::get<NsfImage>(parsed);
    out.memory = makeNsfMemory(out.image, out.file);
    resetNsfMemory(out.memory, out.image);
    return out;
}

// Each 4 KB bank's bytes hold its number, from the load address's offset on.
NsfBuilder bankedProgram(std::uint16_t load, std::size_t banks) {
    NsfBuilder nsf;
    nsf.set16(nsf::loadField, load).set16(nsf::initField, 0x8000).set16(nsf::playField, 0x8000);
    const std::size_t pad = load & 0x0FFF;
    nsf.program.resize(banks * nsf::bankSize - pad);
    for (std::size_t i = 0; i < nsf.program.size(); ++i)
        nsf.program[i] = static_cast<std::uint8_t>((pad + i) / nsf::bankSize + 0x10);
    return nsf;
}
}  // namespace

TEST(NsfMemory, RamMirrorsWorkRamAndTheConsoleRegisters) {
    NsfBuilder nsf;
    nsf.code(0x8000, {0x60});
    Loaded song = loaded(nsf);
    NsfMemory& memory = song.memory;
    writeNsfMemory(memory, 0x0001, 0xAB, 0);
    for (const std::uint16_t mirror : {0x0001, 0x0801, 0x1001, 0x1801})
        EXPECT_EQ(readNsfMemory(memory, mirror), 0xAB) << std::hex << mirror;
    writeNsfMemory(memory, 0x7FFF, 0xCD, 0);
    writeNsfMemory(memory, 0x6000, 0xEF, 0);
    EXPECT_EQ(readNsfMemory(memory, 0x7FFF), 0xCD);
    EXPECT_EQ(readNsfMemory(memory, 0x6000), 0xEF);
    // The console's status reads as silent, and its registers keep nothing.
    writeNsfMemory(memory, 0x4015, 0x00, 0);
    writeNsfMemory(memory, 0x4000, 0x3F, 0);
    EXPECT_EQ(readNsfMemory(memory, 0x4015), 0);
    EXPECT_EQ(readNsfMemory(memory, 0x4000), 0);
    EXPECT_FALSE(memory.consoleChannels) << "$00 and the other registers enable no channel";
    writeNsfMemory(memory, 0x4015, 0x20, 0);
    EXPECT_FALSE(memory.consoleChannels) << "bit 5 is no channel";
    writeNsfMemory(memory, 0x4015, 0x10, 0);
    EXPECT_TRUE(memory.consoleChannels) << "the DMC";
    // The program cannot be written, and a song's start clears both RAMs.
    writeNsfMemory(memory, 0x8000, 0x00, 0);
    EXPECT_EQ(readNsfMemory(memory, 0x8000), 0x60);
    resetNsfMemory(memory, song.image);
    EXPECT_EQ(readNsfMemory(memory, 0x0001), 0);
    EXPECT_EQ(readNsfMemory(memory, 0x7FFF), 0);
}

TEST(NsfMemory, WithoutBankingTheProgramLiesAtItsLoadAddress) {
    NsfBuilder nsf;
    nsf.set16(nsf::loadField, 0xC000).set16(nsf::initField, 0xC000).set16(nsf::playField, 0xC000);
    nsf.program.assign(0x5000, 0x11);  // runs past $FFFF, which is never seen
    nsf.program[0] = 0x22;
    nsf.program[0x3FFF] = 0x33;
    const Loaded song = loaded(nsf);
    EXPECT_EQ(readNsfMemory(song.memory, 0xBFFF), 0);
    EXPECT_EQ(readNsfMemory(song.memory, 0xC000), 0x22);
    EXPECT_EQ(readNsfMemory(song.memory, 0xFFFF), 0x33);
    // Writes to the bank registers of a file without banking change nothing.
    NsfMemory memory = song.memory;
    writeNsfMemory(memory, 0x5FFC, 3, 0);
    EXPECT_EQ(readNsfMemory(memory, 0xC000), 0x22);
}

TEST(NsfMemory, BanksAreMappedByTheHeaderAndByTheBankRegisters) {
    // Loaded at $8400: the first bank is padded by $400 bytes.
    NsfBuilder nsf = bankedProgram(0x8400, 4);
    for (std::uint8_t slot = 0; slot < 8; ++slot)
        nsf.set8(nsf::banksField + slot, static_cast<std::uint8_t>(slot % 4));
    Loaded song = loaded(nsf);
    NsfMemory& memory = song.memory;
    EXPECT_EQ(memory.bankCount, 4u);
    EXPECT_EQ(readNsfMemory(memory, 0x8000), 0) << "the padding";
    EXPECT_EQ(readNsfMemory(memory, 0x8400), 0x10);
    for (std::uint16_t slot = 1; slot < 8; ++slot)
        EXPECT_EQ(readNsfMemory(memory, static_cast<std::uint16_t>(0x8000 + slot * 0x1000 + 0x423)),
                  0x10 + slot % 4)
            << slot;
    writeNsfMemory(memory, 0x5FF8, 3, 0);
    writeNsfMemory(memory, 0x5FFF, 2, 0);
    EXPECT_EQ(readNsfMemory(memory, 0x8000), 0x13);
    EXPECT_EQ(readNsfMemory(memory, 0xFFFF), 0x12);
    // A bank past the program reads as nothing.
    writeNsfMemory(memory, 0x5FF9, 9, 0);
    EXPECT_EQ(readNsfMemory(memory, 0x9000), 0);
    // A song's start maps the header's banks again.
    resetNsfMemory(memory, song.image);
    EXPECT_EQ(readNsfMemory(memory, 0x8400), 0x10);
    EXPECT_EQ(readNsfMemory(memory, 0xFFFF), 0x13);
}

TEST(NsfMemory, KeepsTheVrc7PortWritesWithTheirCycles) {
    NsfBuilder nsf;
    nsf.code(0x9010, {0x5A}).code(0x9030, {0xA5});
    Loaded song = loaded(nsf);
    NsfMemory& memory = song.memory;
    writeNsfMemory(memory, 0x9010, 0x20, 100);
    writeNsfMemory(memory, 0x9030, 0x15, 106);
    writeNsfMemory(memory, 0x9011, 0x01, 110);  // not a port
    writeNsfMemory(memory, 0x9030, 0x05, 120);
    EXPECT_EQ(memory.vrc7Writes, (std::vector<Vrc7PortWrite>{
                                     {100, false, 0x20}, {106, true, 0x15}, {120, true, 0x05}}));
    EXPECT_EQ(readNsfMemory(memory, 0x9010), 0x5A) << "the program's byte";
    EXPECT_EQ(readNsfMemory(memory, 0x9030), 0xA5);
    EXPECT_EQ(memory.otherChips, 0);
}

TEST(NsfMemory, NotesWritesToTheOtherChipsItDeclares) {
    struct Case {
        std::uint8_t chip;
        std::uint16_t address;
    };
    for (const Case& c : {Case{nsf::vrc6Chip, 0x9000}, Case{nsf::vrc6Chip, 0xB002},
                          Case{nsf::fdsChip, 0x4080}, Case{nsf::mmc5Chip, 0x5015},
                          Case{nsf::namco163Chip, 0xF800}, Case{nsf::namco163Chip, 0x4800},
                          Case{nsf::sunsoft5bChip, 0xC000}, Case{nsf::sunsoft5bChip, 0xE000}}) {
        NsfBuilder nsf;
        nsf.code(0x8000, {0x60});
        // Undeclared, a write there is a rip's mapper write, or nothing.
        Loaded undeclared = loaded(nsf);
        writeNsfMemory(undeclared.memory, c.address, 1, 0);
        EXPECT_EQ(undeclared.memory.otherChips, 0) << std::hex << c.address;
        nsf.set8(nsf::chipsField, static_cast<std::uint8_t>(nsf::vrc7Chip | c.chip));
        Loaded declared = loaded(nsf);
        writeNsfMemory(declared.memory, c.address, 1, 0);
        EXPECT_EQ(declared.memory.otherChips, c.chip) << std::hex << c.address;
        EXPECT_TRUE(declared.memory.vrc7Writes.empty());
    }
}

TEST(NsfMemory, TheBusReachesTheMemory) {
    NsfBuilder nsf;
    nsf.code(0x8000, {0x60});
    Loaded song = loaded(nsf);
    const CpuBus bus = nsfBus(song.memory);
    bus.write(bus.context, 0x0042, 0x99, 0);
    bus.write(bus.context, 0x9030, 0x01, 77);
    EXPECT_EQ(bus.read(bus.context, 0x0842), 0x99);
    EXPECT_EQ(bus.read(bus.context, 0x8000), 0x60);
    EXPECT_EQ(song.memory.vrc7Writes, (std::vector<Vrc7PortWrite>{{77, true, 0x01}}));
}

}  // namespace vrc7opl
