/*
 * Joins the name and the format's text with no separator, as that text starts with its own space.
 */
#include "input/no_writes_notice.h"

namespace vrc7opl {

std::string noWritesNotice(std::string_view shown, const InputDescription& input) {
    return std::string(shown) + std::string(input.noWritesText);
}

}  // namespace vrc7opl
