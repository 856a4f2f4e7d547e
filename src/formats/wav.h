#pragma once

// The headers of 16-bit stereo PCM WAV files, as bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vrc7opl {

inline constexpr std::uint32_t wavBytesPerFrame = 4;

// How a file's header is laid out. A file whose length is known and short has the plain 44-byte
// header. Any other keeps a 28-byte JUNK chunk where RF64's ds64 chunk goes, so that it turns
// into an RF64 in place when its data pass 4 GiB, past which a WAV's 32-bit sizes wrap (a 6.48 h
// render would read as 16 minutes); until then it is a WAV that every reader takes.
enum class WavLayout { Plain, Rf64Ready };

// The layout for a file of `frames` frames, when that is known ahead.
WavLayout wavLayoutFor(std::optional<std::uint64_t> frames);
std::size_t wavHeaderSize(WavLayout layout);
// The header of a file of `frames` frames at `rate`: a Plain one holds only sizes that fit its
// 32 bits (they are capped); an Rf64Ready one is a RIFF while its sizes fit, else an RF64.
std::vector<std::uint8_t> wavFileHeader(WavLayout layout, int rate, std::uint64_t frames);

// The 44-byte header that starts a WAV on a stream that cannot be rewound: the sizes of
// `frames` frames, or 0xFFFFFFFF, the streaming form, for a length not known ahead or too long
// for them.
std::array<std::uint8_t, 44> wavHeader(int rate, std::optional<std::int64_t> frames);

}  // namespace vrc7opl
