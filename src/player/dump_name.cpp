#include "player/dump_name.h"

namespace vrc7opl {

DumpName prepareDumpName(std::string_view commandLine) {
    const std::size_t start = commandLine.find_first_not_of(' ');
    const std::string_view text =
        start == std::string_view::npos ? std::string_view{} : commandLine.substr(start);
    DumpName name{std::string(text), std::string(text)};
    // a..z only: no locale, and bytes above 0x7F stay as they are.
    for (char& c : name.shown)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

}  // namespace vrc7opl
