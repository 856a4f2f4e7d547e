/*
 * Builds the table of extra chips once, at the first call, and gives every caller a view of it.
 */
#include "card/card_sources.h"

#include <vector>

#include "card/apu_source.h"

namespace vrc7opl {

std::span<const CardSourceRow> cardSources() {
    static const std::vector<CardSourceRow> rows{
        {SoundChip::Apu2a03,
         [] { return std::unique_ptr<CardSource>(new ApuSource()); },
         {apuBalanceGain, apuBalanceGain}},
    };
    return rows;
}

}  // namespace vrc7opl
