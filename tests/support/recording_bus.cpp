/*
 * Pairs each OPL index write with the data write right after it: 0x20 then 0x01 gives (0x20,
 * 0x01).
 */
#include "support/recording_bus.h"

#include <stdexcept>

#include "hardware/opl_port.h"

namespace vrc7opl {

std::vector<std::pair<int, int>> RecordingBus::registerPairs() const {
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        // Other ports are skipped here, but one between index and data throws.
        if (writes[i].port != port::oplIndex) continue;
        if (i + 1 >= writes.size() || writes[i + 1].port != port::oplData)
            throw std::logic_error("OPL index byte without its data byte");
        pairs.emplace_back(writes[i].value, writes[i + 1].value);
        ++i;
    }
    return pairs;
}

}  // namespace vrc7opl
