#include "platform/failure_printer.h"

#include <cstdio>
#include <string>

#include "platform/printable_text.h"

namespace vrc7opl {

int printFailure(std::string_view program, const Failure& failure) {
    // Each line cleaned on its own: a message may hold a second line (a usage hint), and
    // whatever outside text it quotes reaches the terminal as printable characters only.
    std::string shown;
    std::string_view rest = failure.message;
    for (;;) {
        const std::size_t end = rest.find('\n');
        shown += printableText(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        shown += '\n';
        rest.remove_prefix(end + 1);
    }
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
                 shown.c_str());
    return failure.exitStatus;
}

}  // namespace vrc7opl
