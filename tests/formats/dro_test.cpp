// The DRO format: the codemap, the header and the delay coding.
#include "formats/dro.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "formats/bytes.h"

namespace vrc7opl {

namespace {
using Bytes = std::vector<std::uint8_t>;

TEST(DroFormat, CodemapHoldsEveryOplTwoRegisterOnce) {
    const auto& map = droCodemap();
    // A set folds duplicates, so 123 means that many different registers. The loop below then
    // checks the inverse: an index found must lead back to its register.
    EXPECT_EQ(std::set<std::uint8_t>(map.begin(), map.end()).size(), 123U);
    int present = 0;
    for (unsigned reg = 0; reg < 256; ++reg) {
        const auto index = droCodemapIndex(static_cast<std::uint8_t>(reg));
        if (!index) continue;
        ++present;
        ASSERT_LT(*index, 123U);
        EXPECT_EQ(map[*index], reg);
    }
    EXPECT_EQ(present, 123);
    // The sweep would pass for 123 wrong registers too, as long as both directions agree. These
    // lists pin the real ones, often at the edge of a range: 0x35 is in and 0x36 is out, 0xA8 is
    // in and 0xA9 is out.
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
    EXPECT_EQ(readLe32(header, 8), 2U);  // major 2, minor 0
    EXPECT_EQ(readLe32(header, 12), 2593U);
    EXPECT_EQ(readLe32(header, 16), 40150U);
    EXPECT_EQ(header[20], 0);  // OPL2
    EXPECT_EQ(header[21], 0);
    EXPECT_EQ(header[22], 0);
    EXPECT_EQ(header[23], droShortDelayCode);
    EXPECT_EQ(header[24], droLongDelayCode);
    EXPECT_EQ(header[25], 123);
    // The delay codes stand for no register.
    EXPECT_GE(droShortDelayCode, 123);
    EXPECT_GE(droLongDelayCode, 123);
    // Indices end at 122, so a code from 123 up can't be mistaken for one. Staying below 128 keeps
    // the top bit clear.
    EXPECT_LT(droLongDelayCode, 128);
    EXPECT_NE(droShortDelayCode, droLongDelayCode);
}

TEST(DroFormat, DelaysInShortAndLongSteps) {
    const std::uint8_t s = droShortDelayCode;
    const std::uint8_t l = droLongDelayCode;
    // The byte after a code is the number of steps less one: s, 16 is 17 ms and l, 1 is 2 x 256 =
    // 512 ms. A delay of 0 therefore has no step to write and gives no bytes. One long step
    // reaches 256 x 256 = 65536 ms; a longer delay needs another.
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
