#pragma once

#include <cstdio>
#include <string>

namespace vrc7opl {

// A register dump as the player reads it: a "9010: RR" and "9030: VV" line per register write,
// "frame" lines between, every line ended by CR LF.
class DumpBuilder {
  public:
    DumpBuilder& write(int reg, int value) {
        char pair[32];
        std::snprintf(pair, sizeof pair, "9010: %02X\r\n9030: %02X\r\n", reg & 0xFF, value & 0xFF);
        text_ += pair;
        return *this;
    }
    DumpBuilder& frames(int count = 1) {
        for (int i = 0; i < count; ++i) text_ += "frame\r\n";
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
