#include "support/expected_writes.h"

#include <cstdio>

#include "hardware/opl_port.h"
#include "player/playback.h"
#include "translate/translation_state.h"

namespace vrc7opl {

PortWrites startUpWrites() {
    RecordingBus bus;
    OplPort port(bus);
    TranslationState translation;
    startUpMixer(port);
    startUpChip(port, translation);
    return bus.writes;
}

PortWrites sweepWrites() {
    RecordingBus bus;
    OplPort(bus).silenceChip();
    return bus.writes;
}

RegisterPairs sweepPairs() {
    RecordingBus bus;
    bus.writes = sweepWrites();
    return bus.registerPairs();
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

const RegisterPairs instrument14OnChannel0{{0xB0, 0x00}, {0x20, 0x21}, {0x23, 0x61}, {0x40, 0x2A},
                                           {0x43, 0x00}, {0xC0, 0x06}, {0xE0, 0x00}, {0xE3, 0x00},
                                           {0x60, 0xF3}, {0x63, 0xE2}, {0x80, 0xB6}, {0x83, 0xD9},
                                           {0x43, 0x14}};

}  // namespace vrc7opl
