#pragma once

// What the tests expect on the card's ports, built once: the chip's start-up and stop sweep
// come from the player's own procedures, so each test states only what its run adds.

#include <string>
#include <utility>
#include <vector>

#include "support/recording_bus.h"

namespace vrc7opl {

using RegisterPairs = std::vector<std::pair<int, int>>;
using PortWrites = std::vector<RecordingBus::Write>;

// Mixer FM volume, the clear sweep and register 0xBD, as the player starts the chip.
PortWrites startUpWrites();
// The 256 register pairs that clear and silence the chip.
PortWrites sweepWrites();
RegisterPairs sweepPairs();

// Index then data byte for each (register, value) pair.
PortWrites portWrites(const RegisterPairs& pairs);
PortWrites joined(const std::vector<PortWrites>& parts);
// The (port, byte) columns of the log backend, "388 B0" per write.
std::vector<std::string> logColumns(const PortWrites& writes);

// VRC7 0x30 := 0xE5: patch 14 loaded on channel 0 with the channel keyed off, volume 5.
extern const RegisterPairs instrument14OnChannel0;

}  // namespace vrc7opl
