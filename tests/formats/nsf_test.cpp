// NSF headers and NSFe chunks read into one image: every field, the banks, the chunks that
// are skipped and those that make a file unplayable, and each bad file at its offset.
#include "formats/nsf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/vgm.h"
#include "support/nsf_builder.h"

namespace vrc7opl {

namespace {
using test::Bytes;
using test::NsfBuilder;
using test::nsfeChunk;
using test::nsfeFile;
using test::nsfeInfo;
using test::textBytes;

// ADD_FAILURE records the failure but does not stop the test, and unlike ASSERT_* it may be used
// in a function that returns a value. After a failed parse the caller goes on with a default
// NsfImage, so its field checks may fail too; the message added here is the one to read first.
NsfImage parsed(const Bytes& bytes, bool wholeFile = true) {
    auto result = parseNsf(bytes, wholeFile);
    if (const auto* failure = std::get_if<Failure>(&result)) {
        ADD_FAILURE() << failure->message;
        return {};
    }
    return std::get<NsfImage>(result);
}

// The body of a time or fade chunk: four bytes for each value. The cast keeps the bit pattern of a
// negative number, so -1 is stored as FF FF FF FF.
Bytes int32s(std::initializer_list<std::int32_t> values) {
    Bytes out;
    for (const std::int32_t value : values) appendLe32(out, static_cast<std::uint32_t>(value));
    return out;
}

// The builder comes by value, so the program set here stays out of the caller's copy and one
// builder can serve several lengths. Callers look only at sizes and banks, not at the fill byte.
Bytes withProgram(NsfBuilder nsf, std::size_t length) {
    nsf.program.assign(length, 0xEA);
    return nsf.bytes();
}
}  // namespace

TEST(NsfFormat, ReadsEveryHeaderField) {
    NsfBuilder nsf;
    nsf.set8(nsf::versionField, 1).set8(nsf::songsField, 7).set8(nsf::startSongField, 3);
    nsf.set16(nsf::loadField, 0x8100).set16(nsf::initField, 0x8123).set16(nsf::playField, 0x9456);
    nsf.set16(nsf::ntscPeriodField, 16666).set16(nsf::palPeriodField, 20000);
    nsf.set8(nsf::chipsField, nsf::vrc7Chip | nsf::fdsChip);
    nsf.text(nsf::titleField, "Tiny Toon").text(nsf::artistField, "Konami");
    // A field of 32 bytes without its NUL ends at the field's end.
    nsf.text(nsf::copyrightField, std::string(32, 'C'));
    // The builder starts without a program, which parseNsf refuses, so even a test of header
    // fields needs this one byte.
    nsf.program = {0x60};
    const NsfImage image = parsed(nsf.bytes());
    EXPECT_FALSE(image.extended);
    EXPECT_EQ(image.version, 1);
    EXPECT_EQ(image.songs, 7);
    EXPECT_EQ(image.startSong, 3);
    EXPECT_EQ(image.loadAddress, 0x8100);
    EXPECT_EQ(image.initAddress, 0x8123);
    EXPECT_EQ(image.playAddress, 0x9456);
    EXPECT_EQ(image.ntscPeriodMicroseconds, 16666);
    EXPECT_EQ(image.palPeriodMicroseconds, 20000);
    // No region was set above, so this checks what the builder's untouched region byte gives.
    EXPECT_EQ(image.region, NsfRegion::Ntsc);
    EXPECT_EQ(image.chips, nsf::vrc7Chip | nsf::fdsChip);
    EXPECT_EQ(image.title, "Tiny Toon");
    EXPECT_EQ(image.artist, "Konami");
    EXPECT_EQ(image.copyright, std::string(32, 'C'));
    EXPECT_FALSE(image.banked);
    // An offset from the start of the file, not an address: the program follows the header
    // directly.
    EXPECT_EQ(image.programOffset, nsf::headerSize);
    EXPECT_EQ(image.programLength, 1u);
    EXPECT_TRUE(image.timesMs.empty());
}

TEST(NsfFormat, RegionPeriodsAndStartSong) {
    struct Case {
        std::uint8_t regionByte;
        NsfRegion region;
    };
    // Bit 1 means both regions whatever bit 0 says, so 0x02 and 0x03 give the same result; bit 0
    // decides between NTSC and PAL only when bit 1 is clear.
    for (const Case& c : {Case{0x00, NsfRegion::Ntsc}, Case{0x01, NsfRegion::Pal},
                          Case{0x02, NsfRegion::Both}, Case{0x03, NsfRegion::Both}}) {
        NsfBuilder nsf;
        // The setters return the builder itself, not a copy; otherwise the program assigned at the
        // end of the chain would be lost and the parse would fail.
        nsf.set8(nsf::regionField, c.regionByte).program = {0x60};
        EXPECT_EQ(parsed(nsf.bytes()).region, c.region) << int(c.regionByte);
    }
    // Periods of 0 leave the rate to the player; a starting song out of range is the first.
    NsfBuilder nsf;
    nsf.set16(nsf::ntscPeriodField, 0).set16(nsf::palPeriodField, 0);
    // The header counts songs from 1, so with 2 songs a start of 3 is just past the last one, and
    // the 0 set further down is just before the first.
    nsf.set8(nsf::songsField, 2).set8(nsf::startSongField, 3).program = {0x60};
    const NsfImage image = parsed(nsf.bytes());
    EXPECT_EQ(image.ntscPeriodMicroseconds, 16639);
    EXPECT_EQ(image.palPeriodMicroseconds, 19997);
    EXPECT_EQ(image.startSong, 1);
    nsf.set8(nsf::startSongField, 0);
    EXPECT_EQ(parsed(nsf.bytes()).startSong, 1);
}

TEST(NsfFormat, BanksCountTheProgramPaddedToItsLoadOffset) {
    struct Case {
        std::uint16_t load;
        std::size_t length;
        std::size_t banks;
    };
    // Banks are 4096 bytes, and the load address modulo 4096 is padding before the program.
    // Loading 2 bytes at $8FFF gives 4095 + 2 = 4097 bytes, so 2 banks; 5000 bytes at $8123 give
    // 291 + 5000 = 5291, also 2. The lengths 8192 and 8193 lie on either side of a bank boundary.
    for (const Case& c : {Case{0x8000, 4097, 2}, Case{0x8000, 8192, 2}, Case{0x8000, 8193, 3},
                          Case{0x8FFF, 2, 2}, Case{0x8123, 5000, 2}, Case{0xC000, 0x100000, 256}}) {
        NsfBuilder nsf;
        // The highest bank the program fills. It is at least 1 here, so the one register written
        // below is enough to make the file banked; the largest case, 256 banks, gives 255, which
        // still fits the byte.
        const auto last = static_cast<std::uint8_t>(c.banks - 1);
        nsf.set16(nsf::loadField, c.load).set8(nsf::banksField + 7, last);
        const NsfImage image = parsed(withProgram(nsf, c.length));
        EXPECT_TRUE(image.banked);
        EXPECT_EQ(image.bankCount(), c.banks) << std::hex << c.load << " " << c.length;
        EXPECT_EQ(image.banks[7], last);
    }
    // All eight zero is no banking.
    EXPECT_FALSE(parsed(withProgram(NsfBuilder{}, 8192)).banked);
    // A bank past the data is kept: it reads as zeros (a rip may declare more than it holds).
    NsfBuilder past;
    past.set8(nsf::banksField + 3, 7);
    const NsfImage image = parsed(withProgram(past, 100));
    EXPECT_EQ(image.bankCount(), 1u);
    EXPECT_EQ(image.banks[3], 7);
}

TEST(NsfFormat, Nsf2ReadsItsProgramLengthAndLeavesTheMetadata) {
    NsfBuilder nsf;
    // Only the low byte of the little-endian program length is set, which is enough for 3.
    nsf.set8(nsf::versionField, 2).set8(nsf::programLengthField, 3);
    nsf.program = {0xA9, 0x00, 0x60};
    nsf.trailer = textBytes("metadata");
    EXPECT_EQ(parsed(nsf.bytes()).programLength, 3u);
    // A version 1 file reads neither field: the program runs to the end of the file.
    nsf.set8(nsf::versionField, 1).set8(nsf::nsf2FlagsField, 0x80);
    // 3 program bytes and the 8 of "metadata" make 11. The flag 0x80, which makes a version 2 file
    // fail because its INIT does not return, has no effect here, nor has the length of 3 still in
    // the header.
    EXPECT_EQ(parsed(nsf.bytes()).programLength, 11u);
    // A length of 0 is the rest of the file.
    nsf.set8(nsf::versionField, 2).set8(nsf::nsf2FlagsField, 0).set8(nsf::programLengthField, 0);
    EXPECT_EQ(parsed(nsf.bytes()).programLength, 11u);
}

TEST(NsfFormat, ReadsNsfeChunksAndSkipsUnknownLowerCaseOnes) {
    // The two texts with embedded NULs are given explicit lengths, since a std::string made from
    // the bare literal would end at the first NUL. The last song title has no NUL of its own and
    // ends with its chunk.
    const Bytes file = nsfeFile({
        nsfeChunk("INFO", nsfeInfo(0x8000, 0x8003, 0x8006, 0x01, nsf::vrc7Chip, 3, 1)),
        nsfeChunk("BANK", {0, 1, 2}),
        nsfeChunk("RATE", {0x10, 0x41, 0x20, 0x4E}),
        nsfeChunk("time", int32s({90000, -1})),
        nsfeChunk("fade", int32s({2000, 1000, 500})),
        nsfeChunk("tlbl", textBytes(std::string("Opening\0Stage 1\0Boss", 20))),
        nsfeChunk("auth", textBytes(std::string("Game\0Artist\0(c) 1991\0Ripper\0", 29))),
        nsfeChunk("plst", {2, 0, 1}),
        nsfeChunk("xtra", textBytes("skipped")),
        nsfeChunk("DATA", Bytes(9000, 0xEA)),
        nsfeChunk("NEND", {}),
        textBytes("anything after the end"),
    });
    // Parsing stops at NEND: the text after it would not make a valid chunk head, yet the file is
    // accepted.
    const NsfImage image = parsed(file);
    EXPECT_TRUE(image.extended);
    EXPECT_EQ(image.loadAddress, 0x8000);
    EXPECT_EQ(image.initAddress, 0x8003);
    EXPECT_EQ(image.playAddress, 0x8006);
    EXPECT_EQ(image.region, NsfRegion::Pal);
    EXPECT_EQ(image.chips, nsf::vrc7Chip);
    EXPECT_EQ(image.songs, 3);
    EXPECT_EQ(image.startSong, 2) << "0-based in the INFO chunk";
    EXPECT_TRUE(image.banked);
    // The BANK chunk holds three bytes; the registers it does not reach stay 0.
    EXPECT_EQ(image.banks, (std::array<std::uint8_t, 8>{0, 1, 2, 0, 0, 0, 0, 0}));
    // 9000 bytes from a load address on a bank boundary fill two banks of 4096 and part of a
    // third.
    EXPECT_EQ(image.bankCount(), 3u);
    // The RATE chunk holds little-endian words, NTSC first: 10 41 is 0x4110, or 16656
    // microseconds.
    EXPECT_EQ(image.ntscPeriodMicroseconds, 0x4110);
    EXPECT_EQ(image.palPeriodMicroseconds, 0x4E20);
    // The list is as long as its chunk, not as the song count: two times for three songs, with -1
    // kept as it stands.
    EXPECT_EQ(image.timesMs, (std::vector<std::int32_t>{90000, -1}));
    EXPECT_EQ(image.songTitles, (std::vector<std::string>{"Opening", "Stage 1", "Boss"}));
    EXPECT_EQ(image.title, "Game");
    EXPECT_EQ(image.artist, "Artist");
    EXPECT_EQ(image.copyright, "(c) 1991");
    EXPECT_EQ(image.ripper, "Ripper");
    EXPECT_EQ(image.playlist, (Bytes{2, 0, 1}));
    EXPECT_EQ(image.programLength, 9000u);
    // Shows that the offset points at the chunk's body: one that is a few bytes too small would
    // take in part of the chunk's head, which holds no 0xEA.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + image.programOffset,
                                        file.begin() + image.programOffset + 4),
              (Bytes(4, 0xEA)));

    // Songs count from 1 here. The length is time plus fade, 90000 + 2000; songs 2 and 3 have
    // fades as well, but a fade without a known time gives no length.
    EXPECT_EQ(nsfSongLengthMs(image, 1), 92000);
    EXPECT_EQ(nsfSongLengthMs(image, 2), std::nullopt) << "time -1: not known";
    EXPECT_EQ(nsfSongLengthMs(image, 3), std::nullopt) << "no time for the song";
}

TEST(NsfFormat, NsfeInfoWithoutItsOptionalFieldsAndWithoutRate) {
    Bytes info = nsfeInfo(0x8000, 0x8000, 0x8000, 0, 0, 0, 0);
    // Cuts the song count and the starting song off the 10-byte body, leaving the 8 bytes that are
    // the least an INFO chunk may have. The parser then takes one song and starts at it.
    info.resize(8);
    // The time chunk stands after DATA on purpose: chunks are read up to NEND, not just up to the
    // program.
    const NsfImage image =
        parsed(nsfeFile({nsfeChunk("INFO", info), nsfeChunk("DATA", {0x60}),
                         nsfeChunk("time", int32s({1000})), nsfeChunk("NEND", {})}));
    EXPECT_EQ(image.songs, 1);
    EXPECT_EQ(image.startSong, 1);
    EXPECT_EQ(image.ntscPeriodMicroseconds, 16639);
    EXPECT_EQ(image.palPeriodMicroseconds, 19997);
    EXPECT_FALSE(image.banked);
    EXPECT_EQ(nsfSongLengthMs(image, 1), 1000) << "no fade";
}

TEST(NsfFormat, EachBadFileFailsAtItsOffset) {
    // Starts from a file that parses, 128 header bytes and one program byte, so that the change
    // passed in is the only reason to fail.
    const auto nsfWith = [](auto change) {
        NsfBuilder nsf;
        nsf.program = {0x60};
        change(nsf);
        return nsf.bytes();
    };
    const Bytes header = NsfBuilder{}.header;
    const Bytes info = nsfeInfo(0x8000, 0x8000, 0x8000, 0, 0, 1, 0);
    const Bytes good =
        nsfeFile({nsfeChunk("INFO", info), nsfeChunk("DATA", {0x60}), nsfeChunk("NEND", {})});
    Bytes longChunk = nsfeFile({nsfeChunk("INFO", info), nsfeChunk("DATA", {0x60})});
    // A chunk's length comes before its name, so this overwrites the length of DATA, at byte 4 + 8
    // + 10 = 22. It now claims 100 bytes where one follows. The same bytes serve two cases: with
    // wholeFile false the file is reported as larger than what was read, otherwise the chunk runs
    // past the end.
    putLe32(longChunk, 4 + 8 + info.size(), 100);
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint64_t offset;
        std::string message;  // a part of it
        bool wholeFile = true;
    };
    // The NSFe offsets follow from the layout: 4 bytes of magic, the INFO head at 4, its body at
    // 12, the next chunk at 22. A bad chunk is reported at its head, a bad value at its own byte
    // (INIT is the second word of INFO, 12 + 2 = 14), and a missing chunk at the end of what was
    // parsed.
    const Case cases[] = {
        {"not an NSF", textBytes("9010: 30"), 0, "not an NSF"},
        {"short header", Bytes(header.begin(), header.begin() + 100), 100,
         "too short for an NSF header (100 of 128 bytes)"},
        {"no songs", nsfWith([](NsfBuilder& n) { n.set8(nsf::songsField, 0); }), 6, "no songs"},
        {"load below $8000", nsfWith([](NsfBuilder& n) { n.set16(nsf::loadField, 0x7FFF); }), 8,
         "load address $7FFF lies outside $8000-$FFFF"},
        {"INIT below $8000", nsfWith([](NsfBuilder& n) { n.set16(nsf::initField, 0x6000); }), 0x0A,
         "INIT address $6000"},
        {"PLAY below $8000", nsfWith([](NsfBuilder& n) { n.set16(nsf::playField, 0x0000); }), 0x0C,
         "PLAY address $0000"},
        {"no program", NsfBuilder{}.bytes(), 8, "no program"},
        {"NSF2 non-returning INIT", nsfWith([](NsfBuilder& n) {
             n.set8(nsf::versionField, 2).set8(nsf::nsf2FlagsField, 0x80);
         }),
         0x7C, "INIT does not return"},
        {"NSF2 length past the end", nsfWith([](NsfBuilder& n) {
             // One byte more than the program holds: 128 + 2 = 130, past the end at 129.
             n.set8(nsf::versionField, 2).set8(nsf::programLengthField, 2);
         }),
         0x7D, "length of 2 bytes runs past the end of the file at byte 129"},
        {"NSF2 length past 1 MB", nsfWith([](NsfBuilder& n) {
             // 0x11 in the third byte is 0x110000, or 1088 KB. That also runs past the end of this
             // small file, so the size limit has to be checked first to give this message.
             n.set8(nsf::versionField, 2).set8(nsf::programLengthField + 2, 0x11);
         }),
         0x7D, "larger than an NSF's 1024 KB"},
        {"NSFe larger than read", longChunk, 4 + 8 + info.size(), "larger", false},
        {"NSF larger than read", nsfWith([](NsfBuilder&) {}), 0x80, "larger", false},
        {"NSFe chunk past the end", longChunk, 4 + 8 + info.size(),
         "chunk 'DATA' of 100 bytes runs past the end of the file at byte 31"},
        {"NSFe without NEND", nsfeFile({nsfeChunk("INFO", info), nsfeChunk("DATA", {0x60})}), 31,
         "without its NEND"},
        {"NSFe cut in a chunk head", nsfeFile({nsfeChunk("INFO", info), Bytes{1, 0, 0}}), 22,
         "inside a chunk's head"},
        {"NSFe required unknown chunk",
         nsfeFile({nsfeChunk("INFO", info), nsfeChunk("VRC7", {1}), nsfeChunk("DATA", {0x60}),
                   nsfeChunk("NEND", {})}),
         22, "needs its chunk 'VRC7'"},
        {"NSFe INFO too short", nsfeFile({nsfeChunk("INFO", {0, 0x80}), nsfeChunk("NEND", {})}), 4,
         "INFO chunk is too short (2 of at least 8 bytes)"},
        {"NSFe without INFO", nsfeFile({nsfeChunk("DATA", {0x60}), nsfeChunk("NEND", {})}), 21,
         "no INFO chunk"},
        {"NSFe without DATA", nsfeFile({nsfeChunk("INFO", info), nsfeChunk("NEND", {})}), 30,
         "no DATA chunk"},
        {"NSFe address below $8000",
         nsfeFile({nsfeChunk("INFO", nsfeInfo(0x8000, 0x5000, 0x8000, 0, 0, 1, 0)),
                   nsfeChunk("DATA", {0x60}), nsfeChunk("NEND", {})}),
         14, "INIT address $5000"},
        {"NSFe NSF2 non-returning INIT",
         nsfeFile({nsfeChunk("INFO", info), nsfeChunk("NSF2", {0x80}), nsfeChunk("DATA", {0x60}),
                   nsfeChunk("NEND", {})}),
         30, "INIT does not return"},
    };
    for (const Case& c : cases) {
        const auto result = parseNsf(c.bytes, c.wholeFile);
        const auto* failure = std::get_if<Failure>(&result);
        // Has to be fatal, as the pointer is used right below; the first case that parses
        // therefore ends the test and the later ones do not run.
        ASSERT_NE(failure, nullptr) << c.name;
        EXPECT_NE(failure->message.find(c.message), std::string::npos)
            << c.name << ": " << failure->message;
        EXPECT_EQ(failure->byteOffset, c.offset) << c.name << ": " << failure->message;
    }
    // An NSFe whose NEND lies within the bytes read is whole, whatever follows.
    EXPECT_TRUE(std::holds_alternative<NsfImage>(parseNsf(good, false)));
}

TEST(NsfFormat, NamesTheOtherChips) {
    EXPECT_EQ(nsfChipNames(nsf::vrc7Chip), "");
    // Six bits are set but five names come back, because VRC7 is left out of the list.
    EXPECT_EQ(nsfChipNames(0x3F), "VRC6, FDS, MMC5, Namco 163, Sunsoft 5B");
    EXPECT_EQ(nsfChipNames(nsf::vrc7Chip | nsf::sunsoft5bChip), "Sunsoft 5B");
}

}  // namespace vrc7opl
