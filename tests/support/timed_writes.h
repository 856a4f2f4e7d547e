#pragma once

// The writes an input hands out, each with the music time it lies at.

#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "input/input_reader.h"

namespace vrc7opl::test {

struct TimedEvent {
    Ticks at = 0;
    InputEvent event;
};

// Every write of `input` up to its end; a failed read fails the test.
inline std::vector<TimedEvent> timedWrites(InputReader& input) {
    std::vector<TimedEvent> writes;
    Ticks now = 0;
    for (;;) {
        const NextEventResult result = input.nextEvent();
        if (!std::holds_alternative<InputEvent>(result)) {
            ADD_FAILURE() << std::get<Failure>(result).message;
            return writes;
        }
        const InputEvent event = std::get<InputEvent>(result);
        if (event.kind == InputEventKind::End) return writes;
        if (event.kind == InputEventKind::Wait) now += event.length;
        if (event.kind == InputEventKind::Write) writes.push_back({now, event});
    }
}

}  // namespace vrc7opl::test
