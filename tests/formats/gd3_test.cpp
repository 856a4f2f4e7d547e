// The GD3 tag: texts to UTF-16 and back, the summary line.
#include "formats/gd3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

namespace vrc7opl {

namespace {
TEST(Gd3Tag, TextsGoToUtf16AndBackAndShowNoControlCharacters) {
    Gd3Tag tag;
    tag.fields[Gd3Tag::TrackJapanese] =
        "\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB";  // タイトル
    tag.fields[Gd3Tag::GameEnglish] = "Lagrange Point";
    tag.fields[Gd3Tag::AuthorEnglish] = "Konami \xF0\x9F\x8E\xB5";  // a character past U+FFFF
    // A line break, a right-to-left override, an isolate and a line separator.
    tag.fields[Gd3Tag::Notes] = "two\nlines\xE2\x80\xAE\xE2\x81\xA6\xE2\x80\xA8";
    const std::string bytes = makeGd3(tag);
    const std::span<const std::uint8_t> all(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            bytes.size());
    const auto length = parseGd3Head(all.first<gd3HeadLength>(), 0);
    ASSERT_TRUE(std::holds_alternative<std::uint32_t>(length));
    EXPECT_EQ(std::get<std::uint32_t>(length), bytes.size() - gd3HeadLength);
    Gd3Tag back = parseGd3Strings(all.subspan(gd3HeadLength));
    EXPECT_EQ(back.fields[Gd3Tag::Notes], "two?lines???");
    back.fields[Gd3Tag::Notes] = tag.fields[Gd3Tag::Notes];
    EXPECT_EQ(back, tag);
    EXPECT_EQ(gd3Summary(tag),
              "\"\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB\" from "
              "\"Lagrange Point\" by Konami \xF0\x9F\x8E\xB5");
    EXPECT_EQ(gd3Summary(Gd3Tag{}), "");

    // A lone surrogate and a missing end of text are shown, not trusted.
    const std::uint8_t odd[] = {0x00, 0xD8, 'A', 0x00};
    EXPECT_EQ(parseGd3Strings(odd).fields[0],
              "\xEF\xBF\xBD"
              "A");
}

}  // namespace

}  // namespace vrc7opl
