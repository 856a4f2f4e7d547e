#pragma once

#include <cstdint>
#include <vector>

#include "card/card_write.h"
#include "card/emulated_card.h"

namespace vrc7opl {

struct TimedWrite {
    std::int64_t position;  // sample at oplNativeRate
    CardWrite write;
};

// Collects the card's writes with the sample position they belong to, for a benchmark to play
// into a card at once.
class StreamBus final : public CardWriteBus {
  public:
    std::int64_t position = 0;
    std::vector<TimedWrite> writes;

  private:
    void take(const CardWrite& write) override { writes.push_back({position, write}); }
};

// Applies the writes from `next` on that lie at or before `end`, each at its position, and
// renders the card up to `end`, adding a few samples of each block to `checksum` so that the
// work is not optimised away. Returns the index of the first write left.
inline std::size_t playInto(EmulatedCard& card, const std::vector<TimedWrite>& writes,
                            std::size_t next, std::int64_t end, std::int64_t& checksum) {
    const auto sink = [&](const std::int16_t* block, std::size_t frames) {
        checksum += block[0] + block[2 * frames - 1];
    };
    for (; next < writes.size() && writes[next].position <= end; ++next) {
        renderCardTo(card, writes[next].position, sink);
        applyCardWrite(card, writes[next].write);
    }
    renderCardTo(card, end, sink);
    return next;
}

}  // namespace vrc7opl
