#pragma once

#include <cstdint>

// Texts of 9-bit codes, packed least significant bit first and ended by the code 0. A text that
// runs past 65535 bytes is a fatal error. Lengths and limits count codes, without the terminator.

inline constexpr std::uint16_t kPackedCodeNotFound = 0xFFFF;

// 0 for a null text.
std::uint32_t packedTextLength(const std::uint8_t* text);

// The bytes in use, with the terminator. A null text gives 0 and leaves `length` alone.
std::uint32_t packedTextByteSize(const std::uint8_t* text);
std::uint32_t packedTextByteSize(const std::uint8_t* text, std::uint32_t& length);

// Both terminate the copy. The first answers its length, the second `destination`.
std::uint32_t packedTextCopy(std::uint8_t* destination, const std::uint8_t* source);
std::uint8_t* packedTextCopyN(std::uint8_t* destination, const std::uint8_t* source,
                              std::uint32_t max);

// Both answer `destination`, or null when either text is null.
std::uint8_t* packedTextAppend(std::uint8_t* destination, const std::uint8_t* source);
std::uint8_t* packedTextAppendN(std::uint8_t* destination, const std::uint8_t* source,
                                std::uint32_t max);

// The index of the last `code`, or kPackedCodeNotFound. With `cut` the text then ends there,
// unless that would leave it empty.
std::uint16_t packedTextCutAtLast(std::uint8_t* text, std::uint16_t code, bool cut);
