#pragma once

#include <array>
#include <cstdint>

namespace vrc7opl {

// The levels last written to the chip's key-scale level / total level registers (0x40-0x55),
// followed through the register writes, so that a stopped player can mute the chip and bring the
// notes back as they were.
class CarrierLevels {
  public:
    struct Pair {
        std::uint8_t reg;
        std::uint8_t value;
        bool operator==(const Pair&) const = default;
    };
    // The carriers of all nine OPL2 channels: the operators that are heard.
    static constexpr std::array<std::uint8_t, 9> carrierRegisters{0x43, 0x44, 0x45, 0x4B, 0x4C,
                                                                  0x4D, 0x53, 0x54, 0x55};
    static constexpr std::uint8_t totalLevelMask = 0x3F;  // 0x3F: the quietest level

    // Takes every write to the OPL2's registers in order.
    void note(std::uint8_t reg, std::uint8_t value);

    // Every carrier at the quietest level, its key-scale level kept.
    std::array<Pair, 9> muted() const;
    // Every carrier as last written.
    std::array<Pair, 9> restored() const;

  private:
    static constexpr std::uint8_t firstRegister = 0x40;
    std::array<std::uint8_t, 0x16> levels_{};  // the chip clears them at reset; so does a sweep
};

}  // namespace vrc7opl
