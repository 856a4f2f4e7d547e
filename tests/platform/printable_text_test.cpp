#include "platform/printable_text.h"

#include <gtest/gtest.h>

namespace vrc7opl {

namespace {
TEST(PrintableText, ControlAndReorderingCharactersBecomeQuestionMarksAndTheRestIsKept) {
    struct Case {
        std::string_view text;
        std::string_view shown;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"song 1.txt", "song 1.txt"},
        {"\x1b[2Jbogus", "?[2Jbogus"},
        {"new\nline\r.txt", "new?line?.txt"},
        {"tab\there\x7f", "tab?here?"},
        {"nul\0x"sv, "nul?x"},
        // UTF-8 letters stay; C1 controls, raw or encoded, do not.
        {"caf\xC3\xA9 \xE3\x82\xBF", "caf\xC3\xA9 \xE3\x82\xBF"},
        {"\xC2\x9B"
         "31m",
         "?31m"},
        {"\x9B"
         "31m",
         "?31m"},
        // Bidi embeddings, overrides and isolates, and the line and paragraph separators.
        {"a\xE2\x80\xAA\xE2\x80\xAE"
         "b",
         "a??b"},
        {"\xE2\x81\xA6\xE2\x81\xA9", "??"},
        {"\xE2\x80\xA8\xE2\x80\xA9", "??"},
        {"\xE2\x80\xAF\xE2\x81\xAA", "\xE2\x80\xAF\xE2\x81\xAA"},  // their neighbours stay
        // Malformed UTF-8 is kept as it is (a Latin-1 name), but for the C1 bytes.
        {"\xE9t\xE9", "\xE9t\xE9"},
        {"\xE2\x80", "\xE2?"},
    };
    for (const Case& c : cases) EXPECT_EQ(printableText(c.text), c.shown) << c.text;
}
}  // namespace

}  // namespace vrc7opl
