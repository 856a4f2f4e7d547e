#pragma once

// A fresh translation as the start-up leaves it, fed one register write at a time, and the
// worked sequences the translation tests state as tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hardware/opl_port.h"
#include "support/expected_writes.h"
#include "support/recording_bus.h"
#include "translate/patches.h"
#include "translate/register_routing.h"
#include "translate/translation_state.h"

namespace vrc7opl {

// Records every OPL write; write() returns those of one input register write.
struct TranslationRun {
    RecordingBus bus;
    OplPort port{bus};
    TranslationState state;
    TranslationRun() { initPatchTable(state.patches); }
    RegisterPairs write(int reg, int value) {
        bus.writes.clear();
        routeRegisterWrite(state, port, static_cast<std::uint8_t>(reg),
                           static_cast<std::uint8_t>(value));
        return bus.registerPairs();
    }
};

struct InputWrite {
    int reg;
    int value;
};

// The writes `before`, then `write`, whose OPL writes are `expected`.
struct WorkedSequence {
    std::string name;
    std::vector<InputWrite> before;
    InputWrite write;
    RegisterPairs expected;
};

// Plays each sequence on a fresh Run.
template <typename Run>
void expectWorkedSequences(std::span<const WorkedSequence> sequences) {
    for (const WorkedSequence& s : sequences) {
        Run run;
        for (const InputWrite& w : s.before) run.write(w.reg, w.value);
        EXPECT_EQ(run.write(s.write.reg, s.write.value), s.expected) << s.name;
    }
}

}  // namespace vrc7opl
