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

}  // namespace vrc7opl
