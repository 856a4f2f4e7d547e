#pragma once

#include <cstdint>

namespace vrc7opl {

// The chips whose writes a file holds. The reader names each write's chip once, from the file
// (a dump is the VRC7's, a VGM's clock bits tell a VRC7 from a YM2413, an NSF's program writes
// the VRC7's ports and the 2A03's); nothing downstream asks the reader again.
enum class SoundChip : std::uint8_t {
    Vrc7,     // Konami's VRC7: register number and value, as at $9010/$9030
    Ym2413,   // Yamaha's YM2413 (OPLL), the chip the VRC7 was cut down from
    Apu2a03,  // the console's own sound: register = address - $4000 ($00-$17)
};

}  // namespace vrc7opl
