/*
 * Remembers the level registers as they are written and builds the nine carrier writes that
 * silence the chip or bring its notes back.
 */
#include "outputs/carrier_levels.h"

namespace vrc7opl {

void CarrierLevels::note(std::uint8_t reg, std::uint8_t value) {
    // Below 0x40 the subtraction wraps, hence the separate check; 0x55 gives 21, the last slot.
    const unsigned at = static_cast<unsigned>(reg) - firstRegister;
    if (reg >= firstRegister && at < levels_.size()) levels_[at] = value;
}

std::array<CarrierLevels::Pair, 9> CarrierLevels::muted() const {
    std::array<Pair, 9> pairs = restored();
    // 0x85 becomes 0xBF: the top two bits stay.
    for (Pair& pair : pairs) pair.value |= totalLevelMask;
    return pairs;
}

std::array<CarrierLevels::Pair, 9> CarrierLevels::restored() const {
    std::array<Pair, 9> pairs{};
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {carrierRegisters[i], levels_[carrierRegisters[i] - firstRegister]};
    return pairs;
}

}  // namespace vrc7opl
