#include "support/recording_bus.h"

namespace vrc7opl {

std::vector<std::pair<int, int>> RecordingBus::registerPairs() const {
    std::vector<std::pair<int, int>> pairs;
    // Every write is a whole pair, the index first.
    for (std::size_t i = 0; i + 1 < writes.size(); i += 2)
        if (writes[i].port == port::oplIndex)
            pairs.emplace_back(writes[i].value, writes[i + 1].value);
    return pairs;
}

}  // namespace vrc7opl
