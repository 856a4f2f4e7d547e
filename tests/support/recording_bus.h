#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "hardware/port_bus.h"
#include "hardware/port_pairs.h"

namespace vrc7opl {

// Keeps every register and mixer write as the (port, byte) pair of writes that the card's ports
// would see, in order, and every source chip's write beside them.
class RecordingBus final : public PortBus {
  public:
    struct Write {
        std::uint16_t port;
        std::uint8_t value;
        bool operator==(const Write&) const = default;
    };
    struct SourceWrite {
        SoundChip chip;
        std::uint16_t reg;
        std::uint8_t value;
        bool operator==(const SourceWrite&) const = default;
    };
    void writeRegister(std::uint8_t bank, std::uint8_t reg, std::uint8_t value) override {
        record(oplPortPair(bank), reg, value);
    }
    void writeMixer(std::uint8_t reg, std::uint8_t value) override {
        record(mixerPortPair, reg, value);
    }
    void writeSource(SoundChip chip, std::uint16_t reg, std::uint8_t value) override {
        sourceWrites.push_back({chip, reg, value});
    }

    // The OPL register writes of the first set as (register, value) pairs.
    std::vector<std::pair<int, int>> registerPairs() const;

    std::vector<Write> writes;
    std::vector<SourceWrite> sourceWrites;

  private:
    void record(const PortPair& ports, std::uint8_t index, std::uint8_t value) {
        writes.push_back({ports.index, index});
        writes.push_back({ports.data, value});
    }
};

}  // namespace vrc7opl
