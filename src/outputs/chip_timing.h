#pragma once

namespace vrc7opl {

// A YM3812 loses a write given sooner than this after the one before: 12 cycles of its
// 3.58 MHz clock after an index byte, 84 after a data byte.
namespace chip_timing {
inline constexpr double afterIndexSeconds = 3.3e-6;
inline constexpr double afterDataSeconds = 23e-6;
}  // namespace chip_timing

}  // namespace vrc7opl
