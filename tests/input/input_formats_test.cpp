/*
 * Feeds a table of opening bytes to sniffInputFormat and compares the name of the row it picks,
 * then checks that the register dump's row, the answer when no magic matches, stands last in
 * inputFormats().
 */
#include "input/input_formats.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vrc7opl {

TEST(InputFormats, TheFirstBytesChooseTheRowAndTheDumpTakesTheRest) {
    const struct {
        std::string_view bytes;
        std::string_view format;
        const char* why;
    } cases[] = {
        {"Vgm \x01", "vgm", ""},
        {"\x1F\x8B\x08", "vgm", "a gzip file is a VGZ"},
        {{"NESM\x1A\x01", 6}, "nsf", ""},
        {"NSFE", "nsf", "an NSFe"},
        {"Vgm", registerDumpFormat, "too short for the magic"},
        {"NESM", registerDumpFormat, "the NSF's magic is five bytes"},
        {"NESM\x1B", registerDumpFormat, ""},
        {"nsfe", registerDumpFormat, "the magic's case counts"},
        {"9010: 30\r\n", registerDumpFormat, ""},
        {"", registerDumpFormat, "an empty file"},
    };
    for (const auto& c : cases) {
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                              c.bytes.size());
        // "NESM" holds four of the magic's five bytes and "NESM\x1B" differs in the fifth, so both
        // fall to the dump.
        EXPECT_EQ(sniffInputFormat(bytes).name, c.format) << c.why;
    }
    EXPECT_EQ(inputFormats().back().name, registerDumpFormat) << "the fallback is asked last";
}

}  // namespace vrc7opl
