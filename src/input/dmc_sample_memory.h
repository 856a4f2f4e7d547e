#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <vector>

#include "hardware/apu_2a03.h"

namespace vrc7opl {

// One write of the 2A03's, by register (hardware/apu_2a03.h), without its time.
struct ApuRegisterWrite {
    std::uint16_t reg = 0;
    std::uint8_t value = 0;
    bool operator==(const ApuRegisterWrite&) const = default;
};

// The DMC's sample memory as a reader that knows the console's memory tells it (registers
// 0x22-0x24), for a writer whose player fetches the DMC's bytes itself: before a CPU write that
// may start a sample, that sample's bytes read through the 6502's memory, when any of them
// differs from what was told at its address before (or was never told).
//
// A sample starts with $4015's DMC bit; a looping one starts again by itself with the address
// and length registers of that moment, so a write to $4010, $4012 or $4013 while a looping
// sample plays tells the sample those registers then name.
class DmcSampleMemory {
  public:
    using Read = std::function<std::uint8_t(std::uint16_t)>;

    // What to send before the CPU's write of `value` to `reg` on `apu`, the console-side APU
    // that has not taken the write yet; nothing when the write starts no sample or its bytes
    // were told as they are.
    std::vector<ApuRegisterWrite> before(const Apu2a03& apu, std::uint16_t reg, std::uint8_t value,
                                         const Read& read);

  private:
    static constexpr std::uint32_t start = 0x8000;
    std::vector<std::uint8_t> told_ = std::vector<std::uint8_t>(0x10000 - start);
    std::bitset<0x10000 - start> known_;
};

}  // namespace vrc7opl
