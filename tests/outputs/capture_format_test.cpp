// The pure parts of the VGM and DRO files: headers, wait splitting, the codemap, delay coding.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "formats/dro.h"
#include "outputs/vgm_format.h"

namespace vrc7opl {

namespace {
using Bytes = std::vector<std::uint8_t>;

// Assembles four bytes lowest first, so 51 01 00 00 reads as 0x151. Nothing checks the bounds: at
// + 3 must lie inside the container.
template <typename Container>
std::uint32_t le32(const Container& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                      bytes[at + 3] << 24);
}

// Each wait command's length in samples, in order; 0 for a byte that is no wait.
std::vector<std::uint64_t> vgmWaits(const Bytes& commands) {
    std::vector<std::uint64_t> waits;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::uint8_t c = commands[i];
        if (c == 0x61) {
            // The length follows low byte first: 61 BE 05 is 0x05BE, 1470 samples. Stepping over
            // both operand bytes keeps them from being read as commands of their own.
            waits.push_back(commands[i + 1] | commands[i + 2] << 8);
            i += 2;
        } else if (c == 0x62) {
            waits.push_back(735);
        } else if (c == 0x63) {
            waits.push_back(882);
        } else if ((c & 0xF0) == 0x70) {
            waits.push_back((c & 0x0F) + 1U);
        } else {
            // A 0 falls below the 40-sample floor of the split test, so a stray byte fails there
            // instead of vanishing from the sum.
            waits.push_back(0);
        }
    }
    return waits;
}

TEST(VgmFormat, HeaderFieldsCountFromTheirOwnPosition) {
    const auto plain = packVgmHeader({1770615, 5000, 0});
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 4), (Bytes{'V', 'g', 'm', ' '}));
    // The field lies at 4 and counts from there: 128 + 5000 - 4 = 5124.
    EXPECT_EQ(le32(plain, 0x04), 0x80U + 5000 - 4);  // end of file
    EXPECT_EQ(le32(plain, 0x08), 0x151U);            // version
    EXPECT_EQ(le32(plain, 0x14), 0U);                // no tag
    EXPECT_EQ(le32(plain, 0x18), 1770615U);          // total samples
    EXPECT_EQ(le32(plain, 0x1C), 0U);                // no loop
    EXPECT_EQ(le32(plain, 0x34), 0x80U - 0x34);      // the data right after the header
    EXPECT_EQ(le32(plain, 0x50), 3579545U);          // YM3812 clock
    EXPECT_EQ(le32(plain, 0x10), 0U);                // no YM2413

    const auto tagged = packVgmHeader({100, 5000, 300});
    EXPECT_EQ(le32(tagged, 0x04), 0x80U + 5000 + 300 - 4);
    EXPECT_EQ(le32(tagged, 0x14) + 0x14, 0x80U + 5000);  // the tag follows the data
}

TEST(VgmFormat, WaitsTakeTheShortestCommand) {
    // 17 is the first length past the one-byte commands. 1470 is twice 735 yet goes out as one
    // 0x61, not two 0x62. 65536 no longer fits 16 bits and is halved into 0x8000 + 0x8000, since
    // 65535 + 1 would leave a one-sample part.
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

// Filling each command to 65535 would leave remainders of 1, 40, 1 and 41 for the first four
// lengths, so a plain greedy split fails on 65536 and 131071. The last length is an hour at 44100
// samples a second.
TEST(VgmFormat, LongWaitsSplitIntoPartsThatAreNeverShort) {
    // Players that skip short waits would otherwise lose a remainder.
    for (std::uint64_t samples : {65536ULL, 65575ULL, 131071ULL, 131111ULL, 44100ULL * 3600}) {
        Bytes out;
        appendVgmWait(out, samples);
        std::uint64_t sum = 0;
        for (std::uint64_t part : vgmWaits(out)) {
            EXPECT_GE(part, 40U) << samples;
            sum += part;
        }
        EXPECT_EQ(sum, samples);
    }
}

TEST(DroFormat, CodemapHoldsEveryOplTwoRegisterOnce) {
    const auto& map = droCodemap();
    EXPECT_EQ(std::set<std::uint8_t>(map.begin(), map.end()).size(), 123U);
    int present = 0;
    for (unsigned reg = 0; reg < 256; ++reg) {
        const auto index = droCodemapIndex(static_cast<std::uint8_t>(reg));
        if (!index) continue;
        ++present;
        // Stops the test on a bad index, as the next line reads the map with it.
        ASSERT_LT(*index, 123U);
        EXPECT_EQ(map[*index], reg);
    }
    // Each index is below 123 and maps back to its own register, so 123 hits fill slots 0 to 122
    // with none shared.
    EXPECT_EQ(present, 123);
    for (unsigned reg : {0x01U, 0x04U, 0x08U, 0x20U, 0x35U, 0x4DU, 0x95U, 0xE0U, 0xF5U, 0xA8U,
                         0xB8U, 0xBDU, 0xC0U, 0xC8U})
        EXPECT_TRUE(droCodemapIndex(static_cast<std::uint8_t>(reg))) << std::hex << reg;
    // The sweep reaches these too; no OPL2 has them.
    for (unsigned reg : {0x00U, 0x05U, 0x07U, 0x09U, 0x1FU, 0x26U, 0x2EU, 0x36U, 0x9FU, 0xA9U,
                         0xB9U, 0xBCU, 0xBEU, 0xC9U, 0xD0U, 0xDFU, 0xF6U, 0xFFU})
        EXPECT_FALSE(droCodemapIndex(static_cast<std::uint8_t>(reg))) << std::hex << reg;
}

TEST(DroFormat, HeaderFields) {
    const auto header = packDroHeader(2593, 40150);
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 8),
              (Bytes{'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'}));
    // One 32-bit read spans two 16-bit fields, the major version in the low half.
    EXPECT_EQ(le32(header, 8), 2U);  // major 2, minor 0
    EXPECT_EQ(le32(header, 12), 2593U);
    EXPECT_EQ(le32(header, 16), 40150U);
    EXPECT_EQ(header[20], 0);  // OPL2
    EXPECT_EQ(header[21], 0);
    EXPECT_EQ(header[22], 0);
    EXPECT_EQ(header[23], droShortDelayCode);
    EXPECT_EQ(header[24], droLongDelayCode);
    EXPECT_EQ(header[25], 123);
    // The delay codes stand for no register.
    EXPECT_GE(droShortDelayCode, 123);
    EXPECT_GE(droLongDelayCode, 123);
    // Bit 7 of a command byte selects the register bank in DRO 2, so the code has to fit in the
    // seven bits below it.
    EXPECT_LT(droLongDelayCode, 128);
    EXPECT_NE(droShortDelayCode, droLongDelayCode);
}

TEST(DroFormat, DelaysInShortAndLongSteps) {
    const std::uint8_t s = droShortDelayCode;
    const std::uint8_t l = droLongDelayCode;
    // The operand is one less than the step count: s n waits n + 1 ms, l n waits (n + 1) x 256 ms.
    // So 256 is already one long step, 65536 is the longest single one, and a zero delay writes
    // nothing.
    const std::vector<std::pair<std::uint64_t, Bytes>> cases = {
        {0, {}},
        {1, {s, 0}},
        {17, {s, 16}},
        {255, {s, 254}},
        {256, {l, 0}},
        {257, {l, 0, s, 0}},
        {40150, {l, 155, s, 213}},  // 156 x 256 + 214
        {65536, {l, 255}},
        {65537, {l, 255, s, 0}},
        {65536 * 2 + 512, {l, 255, l, 255, l, 1}},
    };
    for (const auto& [ms, expected] : cases) {
        Bytes out;
        appendDroDelay(out, ms);
        EXPECT_EQ(out, expected) << ms;
    }
}
}  // namespace

}  // namespace vrc7opl
