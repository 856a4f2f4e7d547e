/*
 * Compares statusLine() with a table of exact lines, so spacing and cuts are pinned down along
 * with the times. As the width shrinks, the title is cut first, then the total goes, which can let
 * some of the title back in, and the time played is cut last. The line stays one column short of
 * the width, except that a width of 0 still yields one character.
 */
#include "player/status_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vrc7opl {

namespace {

// The cast drops any part of a tick, so seconds(1.999) stays short of two seconds and has to read
// 0:01.
constexpr Ticks seconds(double s) { return static_cast<Ticks>(s * ticksPerSecond); }

TEST(StatusLine, TellsTheTimesAndTheTitleInTheColumnsLessOne) {
    struct Case {
        const char* name;
        Ticks elapsed;
        std::optional<Ticks> total;
        std::string title;
        int columns;
        std::string line;
    };
    // At 20 columns 19 are usable: the times take 11 and the gap 2, which leaves 6 for "Castle" or
    // three wide characters. The literal with \x9c is split because a following b or e would be
    // read as another hex digit.
    const std::vector<Case> cases{
        {"start of a dump on a pipe", 0, std::nullopt, "", 80, "0:00"},
        {"times and title", seconds(83), seconds(225), "Title", 80, "1:23 / 3:45  Title"},
        {"no total", seconds(83), std::nullopt, "Title", 80, "1:23  Title"},
        {"whole seconds played, not rounded up", seconds(1.999), seconds(59.999), "", 80,
         "0:01 / 0:59"},
        {"h:mm:ss from an hour on", seconds(3599), seconds(3723), "", 80, "59:59 / 1:02:03"},
        {"a long song", seconds(36000 + 61), seconds(40000), "", 80, "10:01:01 / 11:06:40"},
        {"title fills the room exactly", seconds(83), seconds(225), "Castle", 20,
         "1:23 / 3:45  Castle"},
        {"long title cut to fit", seconds(83), seconds(225), "Castlevania III", 20,
         "1:23 / 3:45  Castle"},
        {"cut at whole characters", seconds(83), seconds(225),
         "\xc3\x9c"
         "ber alles",
         16,
         "1:23 / 3:45  \xc3\x9c"
         "b"},
        {"wide characters count two columns", seconds(83), seconds(225),
         "\xe3\x83\x89\xe3\x83\xa9\xe3\x82\xad\xe3\x83\xa5\xe3\x83\xa9", 20,
         "1:23 / 3:45  \xe3\x83\x89\xe3\x83\xa9\xe3\x82\xad"},
        {"no room for a character of the title", seconds(83), seconds(225), "Title", 14,
         "1:23 / 3:45"},
        {"the total goes before the time played is cut", seconds(83), seconds(225), "Title", 10,
         "1:23  Tit"},
        {"too narrow for anything whole", seconds(83), seconds(225), "Title", 4, "1:2"},
        {"no width at all", seconds(83), std::nullopt, "", 0, "1"},
        {"control characters reach the terminal as question marks", seconds(83), std::nullopt,
         "A\x1b[2JB\r\n", 80, "1:23  A?[2JB??"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusLine(c.elapsed, c.total, c.title, c.columns), c.line) << c.name;
}

}  // namespace

}  // namespace vrc7opl
