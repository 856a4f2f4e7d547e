#pragma once

#include <cstdint>
#include <vector>

#include "hardware/port_bus.h"

namespace vrc7opl {

struct TimedWrite {
    std::int64_t position;  // sample at oplNativeRate
    std::uint16_t port;
    std::uint8_t value;
};

// Collects port writes with the sample position they belong to, for a benchmark to play into a
// card at once.
class StreamBus final : public PortBus {
  public:
    void write(std::uint16_t port, std::uint8_t value) override {
        writes.push_back({position, port, value});
    }
    std::int64_t position = 0;
    std::vector<TimedWrite> writes;
};

}  // namespace vrc7opl
