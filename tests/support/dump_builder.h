#pragma once

#include <cstdint>
#include <string>

#include "formats/dump_text.h"

namespace vrc7opl {

// A register dump as the player reads it: a "9010: RR" and "9030: VV" line per register write,
// "frame" lines between, every line ended by CR LF.
class DumpBuilder {
  public:
    DumpBuilder& write(int reg, int value) {
        appendDumpWrite(text_, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value));
        return *this;
    }
    DumpBuilder& frames(int count = 1) {
        for (int i = 0; i < count; ++i) appendDumpFrame(text_);
        return *this;
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// Instrument 14 on channel 0, then `frames` frames each holding one F-number low write.
inline std::string steadyNoteDump(int frames) {
    DumpBuilder dump;
    dump.write(0x30, 0xE5);
    for (int i = 0; i < frames; ++i) dump.write(0x10, 0x55).frames(1);
    return dump.text();
}

}  // namespace vrc7opl
