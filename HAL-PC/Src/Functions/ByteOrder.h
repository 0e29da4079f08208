#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

inline constexpr bool hostIsBigEndian = false;

// Conversions between host order and big-endian. Each is its own inverse.

constexpr std::uint16_t bigEndian16(std::uint16_t value) {
    if (hostIsBigEndian) return value;
    return static_cast<std::uint16_t>(value << 8 | value >> 8);
}

constexpr std::uint32_t bigEndian32(std::uint32_t value) {
    if (hostIsBigEndian) return value;
    return std::uint32_t{bigEndian16(static_cast<std::uint16_t>(value))} << 16 |
           bigEndian16(static_cast<std::uint16_t>(value >> 16));
}

constexpr std::uint64_t bigEndian64(std::uint64_t value) {
    if (hostIsBigEndian) return value;
    return std::uint64_t{bigEndian32(static_cast<std::uint32_t>(value))} << 32 |
           bigEndian32(static_cast<std::uint32_t>(value >> 32));
}

// Fields of stored formats, at a byte offset and of any alignment.

constexpr std::uint16_t loadLittle16(ConstBytes bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

constexpr std::uint32_t loadLittle32(ConstBytes bytes, std::size_t at) {
    return loadLittle16(bytes, at) | std::uint32_t{loadLittle16(bytes, at + 2)} << 16;
}

constexpr std::uint16_t loadBig16(ConstBytes bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

constexpr std::uint32_t loadBig32(ConstBytes bytes, std::size_t at) {
    return std::uint32_t{loadBig16(bytes, at)} << 16 | loadBig16(bytes, at + 2);
}

constexpr void storeLittle16(Bytes bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr void storeLittle32(Bytes bytes, std::size_t at, std::uint32_t value) {
    storeLittle16(bytes, at, static_cast<std::uint16_t>(value));
    storeLittle16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

constexpr void storeBig16(Bytes bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

constexpr void storeBig32(Bytes bytes, std::size_t at, std::uint32_t value) {
    storeBig16(bytes, at, static_cast<std::uint16_t>(value >> 16));
    storeBig16(bytes, at + 2, static_cast<std::uint16_t>(value));
}
