// The dump's text: hex value fields, record kinds, and the lines the writers make.
#include "formats/dump_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vrc7opl {

namespace {
TEST(ParseHexByte, FirstByteTimesSixteenPlusLastByte) {
    // A character that is no hex digit counts as 0, so "G1" is 0 x 16 + 1. A lone character is
    // both first and last: "7" is 7 x 16 + 7 = 0x77. In "123" the middle one is passed over, which
    // gives 0x13.
    const std::pair<const char*, int> cases[] = {
        {"", 0x00},   {"30", 0x30}, {"FF", 0xFF},  {"1f", 0x1F}, {"aB", 0xAB},
        {"7", 0x77},  {"f", 0xFF},  {"G1", 0x01},  {" 5", 0x05}, {"1G", 0x10},
        {"-1", 0x01}, {"gg", 0x00}, {"123", 0x13},
    };
    for (const auto& [field, value] : cases) EXPECT_EQ(parseHexByte(field), value) << field;
}

TEST(RecordKind, ExactFrameAndPortPrefixes) {
    // Only "frame" must match as a whole. A port number matches as a prefix at the very start, so
    // "9030x" is a data line but " 9030" is not.
    const std::pair<std::string_view, RecordKind> cases[] = {
        {"frame", RecordKind::FrameLine},  {"frames", RecordKind::Other},
        {"9010", RecordKind::AddressLine}, {"9010: 30", RecordKind::AddressLine},
        {"901", RecordKind::Other},        {"9030x", RecordKind::DataLine},
        {" 9030", RecordKind::Other},      {"", RecordKind::Other},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(recordKind(text), kind) << text;
    EXPECT_EQ(valueField("9010: 30"), "30");
    EXPECT_EQ(valueField("9010: 3"), "3");
    // Missing digits give an empty field, which parseHexByte reads as 0.
    EXPECT_EQ(valueField("9010: "), "");
    EXPECT_EQ(valueField("9010: 30 junk"), "30");
}

TEST(DumpWriter, WritesUpperCaseLinesWithCrLfThatReadBackAsTheSameWrites) {
    std::string text;
    appendDumpWrite(text, 0x30, 0xE5);
    appendDumpFrame(text);
    appendDumpWrite(text, 0x00, 0x0A);
    EXPECT_EQ(text, "9010: 30\r\n9030: E5\r\nframe\r\n9010: 00\r\n9030: 0A\r\n");

    // Every byte value comes back through the record cutter and the value field.
    std::string all;
    // The data is 255 - value, so both kinds of line run through all 256 bytes, and swapped values
    // show because no byte equals its own complement.
    for (int value = 0; value < 256; ++value)
        appendDumpWrite(all, static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(~value));
    RecordCutter cutter;
    const auto* next = reinterpret_cast<const std::uint8_t*>(all.data());
    const auto* end = next + all.size();
    std::vector<std::pair<RecordKind, int>> records;
    const auto take = [&] {
        records.emplace_back(recordKind(cutter.text()), parseHexByte(valueField(cutter.text())));
    };
    while (cutter.cut(next, end) == RecordCutter::Cut::Record) take();
    if (cutter.finish() == RecordCutter::Cut::Record) take();
    // 256 writes of two lines each. A CR LF taken as two line ends would add empty records and
    // break this count.
    ASSERT_EQ(records.size(), 512u);
    for (int value = 0; value < 256; ++value) {
        const auto index = static_cast<std::size_t>(value) * 2;
        EXPECT_EQ(records[index], std::pair(RecordKind::AddressLine, value));
        EXPECT_EQ(records[index + 1], std::pair(RecordKind::DataLine, 255 - value));
    }
}
}  // namespace

}  // namespace vrc7opl
