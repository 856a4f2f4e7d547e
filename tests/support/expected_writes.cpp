/*
 * Builds the port writes that tests compare with a RecordingBus. Register pairs are the compact
 * form; portWrites() expands them to index and data bytes, joined() strings stretches together,
 * and logColumns() turns them into log text. The start-up sequence is assembled from the same
 * sweep that is offered on its own.
 */
#include "support/expected_writes.h"

#include <cstdio>

#include "hardware/registers.h"

namespace vrc7opl {

// Written out here, not taken from the player's procedures, so that a fault in those shows.
PortWrites startUpWrites(InstrumentSet instruments) {
    PortWrites writes{{0x224, 0x26}, {0x225, 0xFF}};  // mixer: FM volume full
    const PortWrites sweep = sweepWrites();
    writes.insert(writes.end(), sweep.begin(), sweep.end());
    // Has to follow the sweep, which sets register 0x01 to 0.
    if (instruments == InstrumentSet::Chip)
        writes.insert(writes.end(), {{0x388, 0x01}, {0x389, 0x20}});  // waveform select on
    // 0xC0 selects deep tremolo and vibrato and leaves rhythm mode off; it too would be cleared by
    // an earlier place.
    writes.insert(writes.end(), {{0x388, 0xBD}, {0x389, 0xC0}});
    return writes;
}

PortWrites sweepWrites() { return portWrites(sweepPairs()); }

RegisterPairs sweepPairs() {
    RegisterPairs pairs;
    // The counter is an int, since a byte would wrap after 0xFF and never end the loop.
    for (int reg = 0x00; reg <= 0xFF; ++reg) pairs.emplace_back(reg, 0x00);
    return pairs;
}

PortWrites portWrites(const RegisterPairs& pairs) {
    PortWrites writes;
    for (const auto& [reg, value] : pairs) {
        writes.push_back({port::oplIndex, static_cast<std::uint8_t>(reg)});
        writes.push_back({port::oplData, static_cast<std::uint8_t>(value)});
    }
    return writes;
}

PortWrites joined(const std::vector<PortWrites>& parts) {
    PortWrites all;
    for (const PortWrites& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<std::string> logColumns(const PortWrites& writes) {
    std::vector<std::string> lines;
    for (const auto& write : writes) {
        char line[16];
        std::snprintf(line, sizeof line, "%03X %02X", write.port, write.value);
        lines.emplace_back(line);
    }
    return lines;
}

// The carrier level 0x43 is written twice, last with the volume: 5 steps of 3 dB are 15 dB, or 20
// (0x14) of the OPL2's 0.75 dB steps.
const RegisterPairs instrument14OnChannel0{{0xB0, 0x00}, {0x20, 0x21}, {0x23, 0x61}, {0x40, 0x2A},
                                           {0x43, 0x00}, {0xC0, 0x06}, {0xE0, 0x00}, {0xE3, 0x00},
                                           {0x60, 0xF3}, {0x63, 0xE2}, {0x80, 0xB6}, {0x83, 0xD9},
                                           {0x43, 0x14}};

}  // namespace vrc7opl
