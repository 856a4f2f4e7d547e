#pragma once

#include <string>
#include <string_view>

namespace vrc7opl {

// The dump name from the command-line text.
struct DumpName {
    std::string shown;   // after "Playing ": leading spaces dropped, a..z upper-cased
    std::string opened;  // the same text as typed: Linux tells upper from lower case
};

// Drops the leading spaces (a leading tab stays) and keeps the rest whole, blanks included.
DumpName prepareDumpName(std::string_view commandLine);

// Fewer than 5 characters is refused like no name at all.
inline constexpr std::size_t shortestDumpName = 5;
inline bool isAcceptedName(const DumpName& name) { return name.shown.size() >= shortestDumpName; }

}  // namespace vrc7opl
