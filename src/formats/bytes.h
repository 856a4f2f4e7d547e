#pragma once

// Little-endian fields, the byte order of every file format here: read from bytes, put into
// bytes already there, or appended.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace vrc7opl {

inline std::uint16_t readLe16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline std::uint32_t readLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(readLe16(bytes, at)) |
           static_cast<std::uint32_t>(readLe16(bytes, at + 2)) << 16;
}

// Whether a file's first bytes begin with a format's magic.
inline bool startsWithMagic(std::span<const std::uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::string_view(reinterpret_cast<const char*>(bytes.data()), magic.size()) == magic;
}

// `Bytes` is any indexable byte container (std::array, std::vector, std::string, a span);
// its element type takes the byte, so char strings work as unsigned bytes do.
template <typename Bytes>
void putLe16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    using Byte = std::remove_cvref_t<decltype(bytes[0])>;
    bytes[at] = static_cast<Byte>(value & 0xFF);
    bytes[at + 1] = static_cast<Byte>(value >> 8);
}

template <typename Bytes>
void putLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    putLe16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
    putLe16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

template <typename Bytes>
void appendLe16(Bytes& out, std::uint16_t value) {
    using Byte = typename Bytes::value_type;
    out.push_back(static_cast<Byte>(value & 0xFF));
    out.push_back(static_cast<Byte>(value >> 8));
}

template <typename Bytes>
void appendLe32(Bytes& out, std::uint32_t value) {
    appendLe16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    appendLe16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace vrc7opl
