#pragma once

// What the readers' benchmarks share: every event of a song read to its end.
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "input/input_event.h"

namespace vrc7opl::bench {

// The events before the end; a failure stops the benchmark, whose figures would mean nothing.
template <typename Reader>
std::uint64_t readAllEvents(Reader& reader) {
    std::uint64_t events = 0;
    for (;;) {
        const NextEventResult result = reader.nextEvent();
        const InputEvent* event = std::get_if<InputEvent>(&result);
        if (event == nullptr) std::abort();
        if (event->kind == InputEventKind::End) return events;
        ++events;
    }
}

}  // namespace vrc7opl::bench
