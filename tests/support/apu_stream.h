#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "card/apu_source.h"
#include "hardware/apu_2a03.h"

namespace vrc7opl {

// One APU write at a CPU cycle.
struct ApuWrite {
    std::uint64_t cycle;
    std::uint16_t reg;
    std::uint8_t value;
};

// What the NSF reader's side does: runs the console's APU over the CPU's writes, each at its
// cycle, fetching the DMC's bytes from `memory` (each fetch delays the CPU, and so every
// write after it, by the stall), up to `end`. Returns the card's writes: the CPU's, and a
// 0x20 at each cycle at which the DMC begins a byte.
inline std::vector<ApuWrite> cardWrites(const std::vector<ApuWrite>& cpu,
                                        const std::function<std::uint8_t(std::uint16_t)>& memory,
                                        std::uint64_t end, ApuRegion region = ApuRegion::Ntsc) {
    Apu2a03 apu(region, DmcFeed::Memory);
    std::vector<ApuWrite> card;
    std::uint64_t stall = 0;
    const auto runTo = [&](std::uint64_t target) {
        while (apu.cycle() < target + stall || apu.dmcNeedsByte()) {
            if (apu.dmcNeedsByte()) stall += apu.supplyDmcByte(memory(apu.dmcAddress()));
            apu.runTo(target + stall);
            if (auto byte = apu.dmcStartedByte()) {
                card.push_back({apu.cycle(), apu::dmcStartByte, *byte});
            }
        }
    };
    for (const ApuWrite& write : cpu) {
        runTo(write.cycle);
        apu.write(write.reg, write.value);
        card.push_back({apu.cycle(), write.reg, write.value});
    }
    runTo(end);
    return card;
}

// The card's side: each write at the sample position its cycle falls in, then rendered to
// `frames` samples.
inline std::vector<float> renderWrites(ApuSource& source, const std::vector<ApuWrite>& writes,
                                       std::size_t frames, ApuRegion region = ApuRegion::Ntsc) {
    std::vector<float> out(frames);
    std::size_t done = 0;
    for (const ApuWrite& write : writes) {
        const auto position =
            static_cast<std::size_t>(write.cycle * static_cast<std::uint64_t>(oplNativeRate) /
                                     static_cast<std::uint64_t>(cpuHz(region)));
        if (position >= frames) break;
        if (position > done) {
            source.render(out.data() + done, position - done);
            done = position;
        }
        source.write(write.reg, write.value);
    }
    source.render(out.data() + done, frames - done);
    return out;
}

}  // namespace vrc7opl
