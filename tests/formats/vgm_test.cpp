// The VGM format: the command table, the waits, the header read and written, the VRC7's
// registers and the first bytes of a file.
#include "formats/vgm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formats/bytes.h"
#include "support/vgm_builder.h"

namespace vrc7opl {

namespace {
using test::VgmBuilder;
using Bytes = std::vector<std::uint8_t>;

// The YM2413 clock at 0x10 stays 0 here, since the YM3812's is the one clock passed in.
std::vector<std::uint8_t> ym3812Header(const VgmLayout& layout) {
    return packVgmHeader(vgm::ym3812ClockField, ym3812Clock, layout);
}

// Each wait command's length in samples, in order, walking the commands by their lengths; 0
// for a command that is no wait.
std::vector<std::uint64_t> vgmWaits(const Bytes& commands) {
    std::vector<std::uint64_t> waits;
    for (std::size_t i = 0; i < commands.size();) {
        // The command has to have a length and to fit before it is used: without a length i could
        // not advance, and a cut-off command would make subspan reach past the end. The failure is
        // recorded with ADD_FAILURE because GoogleTest's ASSERT macros do not compile in a
        // function that returns a value.
        const auto length = vgmCommandLength(commands[i], vgm::packedVersion);
        if (!length || i + *length > commands.size()) {
            ADD_FAILURE() << "no whole command at " << i;
            break;
        }
        waits.push_back(vgmWaitSamples(std::span(commands).subspan(i, *length)));
        i += *length;
    }
    return waits;
}

TEST(VgmFormat, CommandLengthsFollowTheTableAndUnknownBytesHaveNone) {
    struct Case {
        // An int, so that the failure message prints a number; a std::uint8_t would be streamed as
        // a character.
        int command;
        std::uint32_t version;
        std::optional<std::size_t> length;
    };
    // Versions are BCD: 0x151 is 1.51. 0x40 is listed twice because its length grows from 2 to 3
    // at 1.60. The 7 of 0x67 is a data block's head alone; the block's bytes come after it.
    const Case cases[] = {
        {0x00, 0x151, std::nullopt},
        {0x2F, 0x151, std::nullopt},
        {0x30, 0x151, 2},
        {0x3F, 0x151, 2},
        {0x40, 0x151, 2},
        {0x40, 0x160, 3},
        {0x4E, 0x171, 3},
        {0x4F, 0x160, 2},
        {0x50, 0x151, 2},
        {0x51, 0x151, 3},
        {0x5F, 0x151, 3},
        {0x60, 0x151, std::nullopt},
        {0x61, 0x151, 3},
        {0x62, 0x151, 1},
        {0x63, 0x151, 1},
        {0x64, 0x151, std::nullopt},
        {0x66, 0x151, 1},
        {0x67, 0x151, 7},
        {0x68, 0x151, 12},
        {0x69, 0x151, std::nullopt},
        {0x70, 0x151, 1},
        {0x8F, 0x151, 1},
        {0x90, 0x151, 5},
        {0x91, 0x151, 5},
        {0x92, 0x151, 6},
        {0x93, 0x151, 11},
        {0x94, 0x151, 2},
        {0x95, 0x151, 5},
        {0x96, 0x151, std::nullopt},
        {0x9F, 0x151, std::nullopt},
        {0xA0, 0x151, 3},
        {0xBF, 0x151, 3},
        {0xC0, 0x151, 4},
        {0xDF, 0x151, 4},
        {0xE0, 0x151, 5},
        {0xFF, 0x151, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vgmCommandLength(static_cast<std::uint8_t>(c.command), c.version), c.length)
            << std::hex << c.command << " at version " << c.version;
}

TEST(VgmFormat, EveryCommandByteHasItsLengthAndKind) {
    using enum VgmCommandKind;
    struct Range {
        int first, last;
        std::optional<std::size_t> length;  // at the newest version
        VgmCommandKind kind;
    };
    const Range ranges[] = {
        {0x00, 0x2F, std::nullopt, Unknown},
        {0x30, 0x3F, 2, OtherWrite},
        {0x40, 0x4E, 3, OtherWrite},
        {0x4F, 0x50, 2, OtherWrite},
        {0x51, 0x51, 3, Ym2413Write},
        {0x52, 0x59, 3, OtherWrite},
        {0x5A, 0x5A, 3, Ym3812Write},
        {0x5B, 0x5F, 3, OtherWrite},
        {0x60, 0x60, std::nullopt, Unknown},
        {0x61, 0x61, 3, Wait},
        {0x62, 0x63, 1, Wait},
        {0x64, 0x65, std::nullopt, Unknown},
        {0x66, 0x66, 1, End},
        {0x67, 0x67, 7, DataBlock},
        {0x68, 0x68, 12, OtherWrite},
        {0x69, 0x6F, std::nullopt, Unknown},
        {0x70, 0x7F, 1, Wait},
        {0x80, 0x8F, 1, WriteAndWait},
        {0x90, 0x91, 5, OtherWrite},
        {0x92, 0x92, 6, OtherWrite},
        {0x93, 0x93, 11, OtherWrite},
        {0x94, 0x94, 2, OtherWrite},
        {0x95, 0x95, 5, OtherWrite},
        {0x96, 0x9F, std::nullopt, Unknown},
        {0xA0, 0xB3, 3, OtherWrite},
        {0xB4, 0xB4, 3, NesApuWrite},
        {0xB5, 0xBF, 3, OtherWrite},
        {0xC0, 0xDF, 4, OtherWrite},
        {0xE0, 0xFF, 5, OtherWrite},
    };
    // The lowest byte that no range has covered yet. After {0x00, 0x2F} it is 0x30, which has to
    // be the next range's first byte; a gap or an overlap stops the test, and 256 at the end shows
    // that 0xFF was reached.
    int next = 0;
    for (const Range& r : ranges) {
        ASSERT_EQ(r.first, next) << "the ranges cover every byte once";
        for (int c = r.first; c <= r.last; ++c) {
            const auto command = static_cast<std::uint8_t>(c);
            EXPECT_EQ(vgmCommandLength(command, vgm::newestVersion), r.length) << std::hex << c;
            EXPECT_EQ(vgm::commandTable[command].kind, r.kind) << std::hex << c;
            // The table marks an unknown command with length 0, where vgmCommandLength gives no
            // value.
            EXPECT_EQ(vgm::commandTable[command].length, r.length.value_or(0)) << std::hex << c;
        }
        next = r.last + 1;
    }
    EXPECT_EQ(next, 256);
    // The one length that depends on the version.
    for (int c = 0x40; c <= 0x4E; ++c) {
        // 0x159 is the last version before the change and 0x160 the first with it, so the pair
        // pins the boundary.
        EXPECT_EQ(vgmCommandLength(static_cast<std::uint8_t>(c), 0x159), 2u) << std::hex << c;
        EXPECT_EQ(vgmCommandLength(static_cast<std::uint8_t>(c), 0x160), 3u) << std::hex << c;
    }
    EXPECT_EQ(vgmCommandLength(0x4F, 0x100), 2u);
}

TEST(VgmFormat, EachWaitCommandWaitsItsSamples) {
    const std::uint8_t wait61[] = {0x61, 0x34, 0x12};
    EXPECT_EQ(vgmWaitSamples(wait61), 0x1234u);
    // At 44100 samples a second 735 is a sixtieth and 882 a fiftieth. 0x70 + n waits n + 1, so
    // 0x7F gives 16, while 0x80 + n waits n, so 0x80 gives 0. 0x51 is a chip write and gives 0,
    // which lets vgmWaits pass in commands that are no waits.
    const std::pair<std::uint8_t, std::uint32_t> single[] = {
        {0x62, 735}, {0x63, 882}, {0x70, 1}, {0x7F, 16}, {0x80, 0}, {0x8F, 15}, {0x51, 0}};
    for (auto [command, samples] : single) EXPECT_EQ(vgmWaitSamples({&command, 1}), samples);
}

TEST(VgmFormat, TheVrc7LacksRhythmTestAndChannels6To8) {
    for (int r = 0; r < 0x40; ++r) {
        // The channels are told by the low digit in the rows 0x10, 0x20 and 0x30: 0x26 is lacking,
        // but 0x06 is not. Whatever this leaves up to 0x3F has to be accepted, 0x1F included.
        const bool lacking =
            r == 0x0E || r == 0x0F || (r >= 0x10 && ((r & 0x0F) >= 6 && (r & 0x0F) <= 8));
        EXPECT_EQ(isVrc7Register(static_cast<std::uint8_t>(r)), !lacking) << std::hex << r;
    }
}

// The span has a fixed size, so the caller must pass at least vgm::headerSize bytes. The parser
// sees no more than those and can judge an offset just against the end of file that the header
// itself gives.
std::variant<VgmHeader, Failure> headerOf(const std::string& bytes) {
    return parseVgmHeader(std::span<const std::uint8_t, vgm::headerSize>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), vgm::headerSize));
}

TEST(VgmFormat, TheHeaderGivesAbsoluteOffsetsAndTheChip) {
    VgmBuilder song;
    song.frame().gd3 = Gd3Tag{};
    // loopAt counts from the start of the data, so 0 loops to the first command and loopStart
    // comes out equal to dataStart.
    song.loopAt = 0;
    song.fields[vgm::totalSamplesField] = 735;
    song.fields[vgm::loopSamplesField] = 735;
    const auto parsed = headerOf(song.bytes());
    ASSERT_TRUE(std::holds_alternative<VgmHeader>(parsed));
    const VgmHeader header = std::get<VgmHeader>(parsed);
    EXPECT_EQ(header.dataStart, 0x80u);
    EXPECT_EQ(header.loopStart, 0x80u);
    EXPECT_EQ(header.gd3Start, 0x82u);
    EXPECT_EQ(header.endOfFile, song.bytes().size());
    EXPECT_EQ(header.ym2413Clock, vrc7Clock);
    EXPECT_TRUE(header.vrc7);
    EXPECT_EQ(header.totalSamples, 735u);

    // The VRC7 bit means nothing before 1.51, and before 1.50 the data starts at 0x40.
    VgmBuilder old;
    old.version = 0x110;
    old.fields[vgm::dataOffsetField] = 0;
    // std::get throws if the header was refused, so this also checks that so old a version is
    // accepted.
    const VgmHeader oldHeader = std::get<VgmHeader>(headerOf(old.bytes()));
    EXPECT_FALSE(oldHeader.vrc7);
    EXPECT_EQ(oldHeader.dataStart, 0x40u);
}

TEST(VgmFormat, AHeaderThatCannotBeTrustedIsAFaultAtItsField) {
    struct Case {
        const char* name;
        std::size_t field;
        std::uint32_t value;
        const char* reason;
        std::uint64_t offset;
    };
    // Stored offsets count from their own field: 0x10000 + 0x34 = 0x10034, and the loop's 0x40 +
    // 0x1C = 0x5C falls short of the data at 0x80. The tag's 0xFFFFFFF0 + 0x14 needs 33 bits;
    // wrapped to 32 it would be 4. 0x15A is refused for its digit A. 0x56676D20 is the magic in
    // reverse, because fields are stored low byte first.
    const Case cases[] = {
        {"not a VGM", 0, 0x56676D20, "not a VGM file", 0},  // " mgV"
        {"version 0.99", vgm::versionField, 0x099, "unknown VGM version 0x99", 0x08},
        {"version 1.80", vgm::versionField, 0x180, "unknown VGM version 0x180", 0x08},
        {"version not BCD", vgm::versionField, 0x15A, "unknown VGM version", 0x08},
        {"end inside the header", vgm::eofOffsetField, 0x20, "lies inside the header", 0x04},
        {"no YM2413", vgm::ym2413ClockField, vgm::vrc7ClockBit, "no YM2413", 0x10},
        {"two YM2413", vgm::ym2413ClockField, vrc7Clock | vgm::dualChipBit,
         "holds two YM2413 chips, which this player cannot play", 0x10},
        {"two VRC7", vgm::ym2413ClockField, vrc7Clock | vgm::vrc7ClockBit | vgm::dualChipBit,
         "holds two YM2413 chips", 0x10},
        {"data past the end", vgm::dataOffsetField, 0x10000, "data offset 0x10034 lies past", 0x34},
        {"data in the header", vgm::dataOffsetField, 0x04, "lies inside the header", 0x34},
        {"tag past the end", vgm::gd3OffsetField, 0xFFFFFFF0, "GD3 tag offset", 0x14},
        {"loop past the end", vgm::loopOffsetField, 0x1000, "loop offset 0x101C lies past", 0x1C},
        {"loop before the data", vgm::loopOffsetField, 0x40, "lies before the data", 0x1C},
    };
    for (const Case& c : cases) {
        VgmBuilder song;
        // One field of an otherwise good song is overwritten, so the fault can have just that
        // cause.
        song.frame().fields[c.field] = c.value;
        const auto parsed = headerOf(song.bytes());
        ASSERT_TRUE(std::holds_alternative<Failure>(parsed)) << c.name;
        const Failure fault = std::get<Failure>(parsed);
        EXPECT_NE(fault.message.find(c.reason), std::string::npos)
            << c.name << ": " << fault.message;
        EXPECT_EQ(fault.byteOffset, c.offset) << c.name;
    }
}

TEST(VgmFormat, HeaderFieldsCountFromTheirOwnPosition) {
    // The layout is samples, data bytes and tag bytes, with an optional rate after them. The file
    // ends at 0x80 + 5000 = 5128, which is stored as 5128 - 4 = 5124.
    const auto plain = ym3812Header({1770615, 5000, 0});
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 4), (Bytes{'V', 'g', 'm', ' '}));
    EXPECT_EQ(readLe32(plain, 0x04), 0x80U + 5000 - 4);  // end of file
    EXPECT_EQ(readLe32(plain, 0x08), 0x151U);            // version
    EXPECT_EQ(readLe32(plain, 0x14), 0U);                // no tag
    EXPECT_EQ(readLe32(plain, 0x18), 1770615U);          // total samples
    EXPECT_EQ(readLe32(plain, 0x1C), 0U);                // no loop
    EXPECT_EQ(readLe32(plain, 0x34), 0x80U - 0x34);      // the data right after the header
    EXPECT_EQ(readLe32(plain, 0x50), 3579545U);          // YM3812 clock
    EXPECT_EQ(readLe32(plain, 0x10), 0U);                // no YM2413

    // The tag's 300 bytes move the end to 5428, stored as 5424. The tag begins at 5128, stored as
    // 5128 - 0x14 = 5108.
    const auto tagged = ym3812Header({100, 5000, 300});
    EXPECT_EQ(readLe32(tagged, 0x04), 0x80U + 5000 + 300 - 4);
    EXPECT_EQ(readLe32(tagged, 0x14) + 0x14, 0x80U + 5000);  // the tag follows the data
}

TEST(VgmFormat, WaitsTakeTheShortestCommand) {
    // A wait that fits 16 bits becomes one command: 1470 is 0x05BE in a single 0x61, not 0x62
    // twice. 65536 no longer fits and is split into two halves of 0x8000 = 32768, not into 65535
    // and 1. A wait of 0 adds no bytes.
    const std::vector<std::pair<std::uint64_t, Bytes>> cases = {
        {0, {}},
        {1, {0x70}},
        {16, {0x7F}},
        {17, {0x61, 0x11, 0x00}},
        {735, {0x62}},
        {882, {0x63}},
        {1470, {0x61, 0xBE, 0x05}},
        {65535, {0x61, 0xFF, 0xFF}},
        {65536, {0x61, 0x00, 0x80, 0x61, 0x00, 0x80}},
    };
    for (const auto& [samples, expected] : cases) {
        Bytes out;
        appendVgmWait(out, samples);
        EXPECT_EQ(out, expected) << samples;
    }
}

TEST(VgmFormat, LongWaitsSplitIntoPartsThatAreNeverShort) {
    // Players that skip short waits would otherwise lose a remainder.
    for (std::uint64_t samples : {65536ULL, 65575ULL, 131071ULL, 131111ULL, 44100ULL * 3600}) {
        Bytes out;
        appendVgmWait(out, samples);
        std::uint64_t sum = 0;
        for (std::uint64_t part : vgmWaits(out)) {
            // The bound is for totals that need a split; a wait of 1 sample by itself is still one
            // short command.
            EXPECT_GE(part, 40U) << samples;
            sum += part;
        }
        EXPECT_EQ(sum, samples);
    }
}

TEST(VgmFormat, APackedHeaderReadsBackAsWhatItWasPackedWith) {
    // The fourth value is the rate. It is checked in the packed bytes at rateField, not in the
    // parsed header.
    const VgmLayout layout{1234567, 5000, 300, 60};
    const auto packed = packVgmHeader(vgm::ym2413ClockField, vrc7Clock | vgm::vrc7ClockBit, layout);
    const auto parsed = parseVgmHeader(std::span(packed).first<vgm::headerSize>());
    // GoogleTest evaluates the streamed message just when the check fails; with a good header
    // std::get<Failure> would throw.
    ASSERT_TRUE(std::holds_alternative<VgmHeader>(parsed)) << std::get<Failure>(parsed).message;
    const VgmHeader header = std::get<VgmHeader>(parsed);
    EXPECT_EQ(header.version, 0x151u);
    EXPECT_EQ(header.ym2413Clock, vrc7Clock);
    EXPECT_TRUE(header.vrc7);
    EXPECT_EQ(header.dataStart, vgm::packedHeaderSize);
    EXPECT_EQ(header.gd3Start, vgm::packedHeaderSize + 5000);
    EXPECT_EQ(header.endOfFile, vgm::packedHeaderSize + 5000 + 300);
    EXPECT_EQ(header.totalSamples, 1234567u);
    EXPECT_EQ(header.loopStart, 0u);
    EXPECT_EQ(readLe32(packed, vgm::rateField), 60u);

    // No tag: no offset to one. A YM2413 file without the VRC7 bit is a plain YM2413.
    const auto plain = packVgmHeader(vgm::ym2413ClockField, vrc7Clock, {735, 4, 0});
    const VgmHeader untagged =
        std::get<VgmHeader>(parseVgmHeader(std::span(plain).first<vgm::headerSize>()));
    EXPECT_EQ(untagged.gd3Start, 0u);
    // Without a tag the file ends with its 4 bytes of data, at 0x84.
    EXPECT_EQ(untagged.endOfFile, vgm::packedHeaderSize + 4);
    EXPECT_FALSE(untagged.vrc7);

    // A capture's header is a good VGM with no YM2413 in it, which this player does not play.
    const auto capture = ym3812Header({735, 4, 0});
    const auto refused = parseVgmHeader(std::span(capture).first<vgm::headerSize>());
    ASSERT_TRUE(std::holds_alternative<Failure>(refused));
    EXPECT_EQ(std::get<Failure>(refused).byteOffset, vgm::ym2413ClockField);
}

TEST(VgmFormat, WrittenWaitsReadBackAsTheSameSamples) {
    // The values stand on both sides of a change of command: 16 and 17 part one byte from three,
    // 734 and 735 part 0x61 from 0x62, 65535 and 65536 part one command from two. 200000 needs at
    // least four, since three hold 196605 at most.
    for (std::uint64_t samples :
         {1ULL, 16ULL, 17ULL, 734ULL, 735ULL, 882ULL, 65535ULL, 65536ULL, 200000ULL}) {
        Bytes out;
        appendVgmWait(out, samples);
        std::uint64_t sum = 0;
        for (std::uint64_t part : vgmWaits(out)) sum += part;
        EXPECT_EQ(sum, samples);
    }
}

TEST(VgmFormat, TheNesApuMakesAVersion161HeaderWithItsClockAt0x84) {
    // Passing an NES APU clock raises the version to 1.61 and the header to 0x100 bytes; the calls
    // above that pass none get 1.51 and 0x80.
    const auto packed = packVgmHeader(vgm::ym2413ClockField, vrc7Clock | vgm::vrc7ClockBit,
                                      {735, 10, 0, 60}, nesApuNtscClock);
    ASSERT_EQ(packed.size(), 0x100u);
    const std::pair<std::size_t, std::uint32_t> fields[] = {
        {0x04, 0x100 + 10 - 4},                 // end of file
        {0x08, 0x161},                          // version
        {0x10, vrc7Clock | vgm::vrc7ClockBit},  // the VRC7
        {0x34, 0x100 - 0x34},                   // the data after the longer header
        {0x84, 1789772},                        // the NES APU, no FDS
    };
    for (const auto& [field, value] : fields) EXPECT_EQ(readLe32(packed, field), value) << field;
    // The whole buffer is parsed, not its first 0x40 bytes, since the APU's clock lies at 0x84.
    const VgmHeader header = std::get<VgmHeader>(parseVgmHeader(packed));
    EXPECT_EQ(header.nesApuClock, nesApuNtscClock);
    EXPECT_EQ(header.ym2413Clock, vrc7Clock);
    EXPECT_EQ(header.dataStart, 0x100u);
    EXPECT_FALSE(header.fds);
}

TEST(VgmFormat, TheNesApuClockIsReadFrom161OnAndBeforeTheData) {
    struct Case {
        const char* name;
        std::uint32_t version;
        std::uint32_t ym2413Clock;
        std::uint32_t apuField;
        std::uint32_t dataOffset;   // absolute
        std::uint32_t nesApuClock;  // read; 0: none
        bool fds;
        bool refused;  // no chip at all
    };
    // The top bit of the APU's field means the FDS and the next one a second APU; neither may show
    // up in the clock. The field takes 0x84 to 0x87, so data at 0x80 covers it and the value there
    // is ignored, while data at 0xC0 leaves it readable.
    const Case cases[] = {
        {"the APU alone", 0x161, 0, nesApuNtscClock, 0x100, nesApuNtscClock, false, false},
        {"PAL", 0x161, 0, nesApuPalClock, 0x100, nesApuPalClock, false, false},
        {"with the FDS", 0x161, 0, 0x80000000u | nesApuNtscClock, 0x100, nesApuNtscClock, true,
         false},
        {"a second APU's bit", 0x171, 0, 0x40000000u | nesApuNtscClock, 0xC0, nesApuNtscClock,
         false, false},
        {"before 1.61", 0x160, vrc7Clock, nesApuNtscClock, 0x100, 0, false, false},
        {"the field in the data", 0x161, vrc7Clock, nesApuNtscClock, 0x80, 0, false, false},
        {"neither chip", 0x161, 0, 0, 0x100, 0, false, true},
        {"the APU's field in the data, no YM2413", 0x161, 0, nesApuNtscClock, 0x80, 0, false, true},
    };
    for (const Case& c : cases) {
        // Zero but for the magic and the four fields below, so the offsets of the end, the tag and
        // the loop are 0, which must raise no fault.
        std::vector<std::uint8_t> bytes(0x100);
        const std::string magic = "Vgm ";
        std::copy(magic.begin(), magic.end(), bytes.begin());
        putLe32(bytes, vgm::versionField, c.version);
        putLe32(bytes, vgm::ym2413ClockField, c.ym2413Clock);
        // The table gives the absolute start and the header stores it from the field: 0x100
        // becomes 0xCC.
        putLe32(bytes, vgm::dataOffsetField, c.dataOffset - vgm::dataOffsetField);
        putLe32(bytes, vgm::nesApuClockField, c.apuField);
        const auto parsed = parseVgmHeader(bytes);
        if (c.refused) {
            ASSERT_TRUE(std::holds_alternative<Failure>(parsed)) << c.name;
            EXPECT_NE(std::get<Failure>(parsed).message.find("no YM2413, VRC7 or NES APU"),
                      std::string::npos);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<VgmHeader>(parsed)) << c.name;
        EXPECT_EQ(std::get<VgmHeader>(parsed).nesApuClock, c.nesApuClock) << c.name;
        EXPECT_EQ(std::get<VgmHeader>(parsed).fds, c.fds) << c.name;
        // The first 0x40 bytes alone hold no NES APU field.
        if (c.ym2413Clock != 0) {
            const auto first = parseVgmHeader(std::span(bytes).first(vgm::headerSize));
            EXPECT_EQ(std::get<VgmHeader>(first).nesApuClock, 0u) << c.name;
        }
    }
}

TEST(VgmFormat, AnNesApuRamBlockIsItsHeadTheStartAddressAndTheBytes) {
    struct Case {
        std::uint16_t address;
        Bytes data;
        Bytes block;
    };
    // After 0x67 0x66 0xC2 comes the size in four bytes, low byte first, then the address in two.
    // The size counts the address too: three bytes of data give 2 + 3 = 5. The second case fills
    // the last address there is.
    const Case cases[] = {
        {0xC000,
         {0x55, 0xAA, 0x00},
         {0x67, 0x66, 0xC2, 0x05, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x55, 0xAA, 0x00}},
        {0xFFFF, {0x12}, {0x67, 0x66, 0xC2, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x12}},
    };
    for (const Case& c : cases) {
        Bytes out{0x70};  // appended after what is there
        appendVgmNesApuRamBlock(out, c.address, c.data);
        Bytes expected{0x70};
        expected.insert(expected.end(), c.block.begin(), c.block.end());
        EXPECT_EQ(out, expected) << std::hex << c.address;
        // The reader walks over it as one data block.
        EXPECT_EQ(vgmCommandLength(out[1], vgm::apuVersion), vgm::dataBlockHeadLength);
        // The block starts at out[1], behind the 0x70, so its size is at 1 + 3 = 4. The command
        // length covers just the 7 bytes of the head; to get past the block a reader adds the
        // size, 7 + 5 = 12 bytes in the first case.
        EXPECT_EQ(readLe32(out, 4), 2 + c.data.size());
    }
    EXPECT_EQ(vgm::commandTable[vgm::nesApuWrite].kind, VgmCommandKind::NesApuWrite);
    EXPECT_EQ(vgmCommandLength(vgm::nesApuWrite, vgm::apuVersion), 3u);
}

}  // namespace

}  // namespace vrc7opl
