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
    out.memory.writes.clear();  // the song start's own (see ASongStartsTheApu)
    return out;
}

NsfPortWrite apuWrite(std::uint64_t cycle, std::uint8_t reg, std::uint8_t value) {
    return {cycle, NsfPort::Apu, reg, value};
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
    // The console's status answers from the APU; its other registers read as 0.
    EXPECT_EQ(readNsfMemory(memory, 0x4015), 0) << "enabled, but no length loaded";
    writeNsfMemory(memory, 0x4003, 0x08, 10);  // pulse 1's length: 254
    writeNsfMemory(memory, 0x400F, 0x08, 20);  // the noise's
    EXPECT_EQ(readNsfMemory(memory, 0x4015), 0x09);
    EXPECT_EQ(readNsfMemory(memory, 0x4003), 0);
    writeNsfMemory(memory, 0x4015, 0x08, 30);
    EXPECT_EQ(readNsfMemory(memory, 0x4015), 0x08) << "pulse 1 disabled";
    // Every sound register's write is kept; the sprite DMA and the joypads are not sound.
    writeNsfMemory(memory, 0x4014, 0x02, 40);
    writeNsfMemory(memory, 0x4016, 0x01, 41);
    writeNsfMemory(memory, 0x4017, 0xC0, 42);
    EXPECT_EQ(memory.writes,
              (std::vector<NsfPortWrite>{apuWrite(10, 0x03, 0x08), apuWrite(20, 0x0F, 0x08),
                                         apuWrite(30, 0x15, 0x08), apuWrite(42, 0x17, 0xC0)}));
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
    Loaded song = loaded(nsf);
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

// The card's APU starts as the reader's does: the region first, then a player's writes before
// INIT, which enable the four channels.
TEST(NsfMemory, ASongStartsTheApu) {
    for (const bool pal : {false, true}) {
        NsfBuilder nsf;
        nsf.code(0x8000, {0x60}).set8(nsf::regionField, pal ? nsf::palBit : 0);
        Loaded song = loaded(nsf);
        resetNsfMemory(song.memory, song.image);
        std::vector<NsfPortWrite> expected{apuWrite(0, apu::region, pal ? 1 : 0)};
        for (std::uint8_t reg = 0; reg <= 0x13; ++reg) expected.push_back(apuWrite(0, reg, 0));
        expected.push_back(apuWrite(0, apu::status, 0x00));
        expected.push_back(apuWrite(0, apu::status, 0x0F));
        expected.push_back(apuWrite(0, apu::frameCounter, 0x40));
        // All of them the player's, none the song's.
        for (NsfPortWrite& write : expected) write.setUp = true;
        EXPECT_EQ(song.memory.writes, expected) << pal;
        EXPECT_EQ(song.memory.apu.region(), pal ? ApuRegion::Pal : ApuRegion::Ntsc);
        EXPECT_TRUE(song.memory.apu.pulse(0).enabled);
        EXPECT_FALSE(song.memory.apu.dmcNeedsByte());
    }
}

TEST(NsfMemory, KeepsTheVrc7PortWritesWithTheirCycles) {
    NsfBuilder nsf;
    nsf.code(0x9010, {0x5A}).code(0x9030, {0xA5});
    // Undeclared, the VRC7's ports are not there.
    Loaded undeclared = loaded(nsf);
    writeNsfMemory(undeclared.memory, 0x9030, 0x15, 106);
    EXPECT_TRUE(undeclared.memory.writes.empty());
    nsf.set8(nsf::chipsField, nsf::vrc7Chip);
    Loaded song = loaded(nsf);
    NsfMemory& memory = song.memory;
    writeNsfMemory(memory, 0x9010, 0x20, 100);
    writeNsfMemory(memory, 0x9030, 0x15, 106);
    writeNsfMemory(memory, 0x9011, 0x01, 110);  // not a port
    writeNsfMemory(memory, 0x9030, 0x05, 120);
    EXPECT_EQ(memory.writes, (std::vector<NsfPortWrite>{{100, NsfPort::Vrc7Select, 0, 0x20},
                                                        {106, NsfPort::Vrc7Data, 0, 0x15},
                                                        {120, NsfPort::Vrc7Data, 0, 0x05}}));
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
        EXPECT_TRUE(declared.memory.writes.empty());
    }
}

// A banked program of four banks (each byte its bank's number + $10) that declares every
// chip, with RAM and work RAM marked at their ends: what each device answers can be told apart.
Loaded everyDevice() {
    NsfBuilder nsf = bankedProgram(0x8000, 4);
    for (std::uint8_t slot = 0; slot < 8; ++slot)
        nsf.set8(nsf::banksField + slot, static_cast<std::uint8_t>(slot % 3));
    nsf.set8(nsf::chipsField, 0x3F);
    Loaded song = loaded(nsf);
    song.memory.ram.front() = 0xA0;
    song.memory.ram.back() = 0xA1;
    song.memory.workRam.front() = 0xB0;
    song.memory.workRam.back() = 0xB1;
    return song;
}

TEST(NsfMemory, ReadsAtEachRangesEdgesReachItsDevice) {
    Loaded song = everyDevice();
    struct Case {
        std::uint16_t address;
        std::uint8_t value;
    };
    for (const Case& c : {
             Case{0x0000, 0xA0},
             {0x07FF, 0xA1},
             {0x0800, 0xA0},
             {0x1FFF, 0xA1},  // RAM, mirrored
             {0x2000, 0},
             {0x3FFF, 0},
             {0x4000, 0},
             {0x4015, 0},
             {0x4017, 0},
             {0x4018, 0},
             {0x5FF8, 0},
             {0x5FFF, 0},  // the bank registers do not read
                           // back
             {0x6000, 0xB0},
             {0x7FFF, 0xB1},  // work RAM
             {0x8000, 0x10},
             {0x8FFF, 0x10},
             {0x9000, 0x11},
             {0xFFFF, 0x11},  // the banks
             {0x9010, 0x11},
             {0x9030, 0x11},  // the VRC7's ports read the program
         })
        EXPECT_EQ(readNsfMemory(song.memory, c.address), c.value) << std::hex << c.address;
}

TEST(NsfMemory, WritesAtEachRangesEdgesReachItsDevice) {
    enum class Took { Nothing, Ram, WorkRam, Bank, Vrc7, Apu, OtherChips, Several };
    struct Case {
        std::uint16_t address;
        Took took;
        std::uint8_t chips = 0;
    };
    const Loaded song = everyDevice();
    for (const Case& c : {
             Case{0x0000, Took::Ram},
             {0x1FFF, Took::Ram},
             {0x2000, Took::Nothing},
             {0x3FFF, Took::Nothing},
             {0x4000, Took::Apu},
             {0x4013, Took::Apu},
             {0x4014, Took::Nothing},  // the sprite DMA
             {0x4015, Took::Apu},
             {0x4016, Took::Nothing},  // the joypads
             {0x4017, Took::Apu},
             {0x4018, Took::Nothing},
             {0x403F, Took::Nothing},
             {0x4040, Took::OtherChips, nsf::fdsChip},
             {0x4092, Took::OtherChips, nsf::fdsChip},
             {0x4093, Took::Nothing},
             {0x47FF, Took::Nothing},
             {0x4800, Took::OtherChips, nsf::namco163Chip},
             {0x4FFF, Took::OtherChips, nsf::namco163Chip},
             {0x5000, Took::OtherChips, nsf::mmc5Chip},
             {0x5015, Took::OtherChips, nsf::mmc5Chip},
             {0x5016, Took::Nothing},
             {0x5FF7, Took::Nothing},
             {0x5FF8, Took::Bank},
             {0x5FFF, Took::Bank},
             {0x6000, Took::WorkRam},
             {0x7FFF, Took::WorkRam},
             {0x8000, Took::Nothing},
             {0x9000, Took::OtherChips, nsf::vrc6Chip},
             {0x9003, Took::OtherChips, nsf::vrc6Chip},
             {0x9004, Took::Nothing},
             {0x900F, Took::Nothing},
             {0x9010, Took::Vrc7},
             {0x9011, Took::Nothing},
             {0x9030, Took::Vrc7},
             {0xA002, Took::OtherChips, nsf::vrc6Chip},
             {0xA003, Took::Nothing},
             {0xB000, Took::OtherChips, nsf::vrc6Chip},
             {0xBFFF, Took::Nothing},
             {0xC000, Took::OtherChips, nsf::sunsoft5bChip},
             {0xF7FF, Took::OtherChips, nsf::sunsoft5bChip},
             // Where two chips' ranges overlap, both are noted.
             {0xF800, Took::OtherChips, nsf::namco163Chip | nsf::sunsoft5bChip},
             {0xFFFF, Took::OtherChips, nsf::namco163Chip | nsf::sunsoft5bChip},
         }) {
        NsfMemory memory = song.memory;
        // 3 enables console channels and is a bank no slot maps yet.
        writeNsfMemory(memory, c.address, 0x03, 0);
        std::vector<Took> took;
        if (memory.ram != song.memory.ram) took.push_back(Took::Ram);
        if (memory.workRam != song.memory.workRam) took.push_back(Took::WorkRam);
        if (memory.banks != song.memory.banks) took.push_back(Took::Bank);
        for (const NsfPortWrite& write : memory.writes)
            took.push_back(write.port == NsfPort::Apu ? Took::Apu : Took::Vrc7);
        if (memory.otherChips != 0) took.push_back(Took::OtherChips);
        const Took seen = took.empty()       ? Took::Nothing
                          : took.size() == 1 ? took.front()
                                             : Took::Several;
        EXPECT_EQ(seen, c.took) << std::hex << c.address;
        EXPECT_EQ(memory.otherChips, c.chips) << std::hex << c.address;
        if (c.took == Took::Ram || c.took == Took::WorkRam) {
            EXPECT_EQ(readNsfMemory(memory, c.address), 0x03) << std::hex << c.address;
        }
        if (c.took == Took::Bank) {
            EXPECT_EQ(memory.banks[c.address - nsfBankRegisters], 0x03) << std::hex << c.address;
        }
    }
}

TEST(NsfMemory, TheBusReachesTheMemory) {
    NsfBuilder nsf;
    nsf.set8(nsf::chipsField, nsf::vrc7Chip).code(0x8000, {0x60});
    Loaded song = loaded(nsf);
    const CpuBus bus = nsfBus(song.memory);
    bus.write(bus.context, 0x0042, 0x99, 0);
    bus.write(bus.context, 0x9030, 0x01, 77);
    EXPECT_EQ(bus.read(bus.context, 0x0842), 0x99);
    EXPECT_EQ(bus.read(bus.context, 0x8000), 0x60);
    EXPECT_EQ(song.memory.writes, (std::vector<NsfPortWrite>{{77, NsfPort::Vrc7Data, 0, 0x01}}));
    EXPECT_EQ(bus.timing, &song.memory.timing);
}

}  // namespace vrc7opl
