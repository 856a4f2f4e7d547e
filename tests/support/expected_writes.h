#pragma once

// What the tests expect on the card's ports, written out once: the chip's start-up and stop
// sweep, so that each test states only what its run adds.

#include <string>
#include <utility>
#include <vector>

#include "support/recording_bus.h"
#include "translate/instrument_set.h"

namespace vrc7opl {

using RegisterPairs = std::vector<std::pair<int, int>>;
using PortWrites = std::vector<RecordingBus::Write>;

// Mixer FM volume, the clear sweep, (the chip set) waveform select and register 0xBD, as the
// player starts the chip.
PortWrites startUpWrites(InstrumentSet instruments = InstrumentSet::Original);
// The 256 register pairs that clear and silence the chip: 0x00..0xFF, each := 0.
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
