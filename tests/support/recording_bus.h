#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "hardware/port_bus.h"

namespace vrc7opl {

// Keeps every (port, byte) write, in order.
class RecordingBus final : public PortBus {
  public:
    struct Write {
        std::uint16_t port;
        std::uint8_t value;
        bool operator==(const Write&) const = default;
    };
    void write(std::uint16_t port, std::uint8_t value) override { writes.push_back({port, value}); }

    // The OPL register writes as (register, value) pairs; fails on a stray data byte.
    std::vector<std::pair<int, int>> registerPairs() const;

    std::vector<Write> writes;
};

}  // namespace vrc7opl
