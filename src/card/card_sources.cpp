#include "card/card_sources.h"

#include <vector>

namespace vrc7opl {

std::span<const CardSourceRow> cardSources() {
    static const std::vector<CardSourceRow> rows{};
    return rows;
}

}  // namespace vrc7opl
