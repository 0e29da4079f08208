#include "PackedText.h"

#include <limits>

#include "Arithmetic.h"
#include "CKGenericRawData.h"

namespace {

constexpr std::uint8_t kCodeBits = 9;
constexpr std::uint32_t kBitsPerByte = 8;
constexpr std::uint32_t kTerminator = 0;
constexpr std::uint32_t kNoLimit = std::numeric_limits<std::uint32_t>::max();

std::uint32_t codeAt(const std::uint8_t* text, std::uint32_t index) {
    return VTR::CKGenericRawData(text, 0).getBits(index * kCodeBits, kCodeBits);
}

void setCodeAt(std::uint8_t* text, std::uint32_t index, std::uint32_t code) {
    VTR::CKGenericRawData(text, 0).setBits(index * kCodeBits, kCodeBits, code);
}

std::uint32_t lengthUpTo(const std::uint8_t* text, std::uint32_t max) {
    std::uint32_t length = 0;
    while (length < max && codeAt(text, length) != kTerminator) ++length;
    return length;
}

std::uint32_t copyCodes(std::uint8_t* destination, std::uint32_t start, const std::uint8_t* source,
                        std::uint32_t max) {
    // Measured first, because a text that is appended to itself loses its terminator.
    const std::uint32_t count = lengthUpTo(source, max);
    for (std::uint32_t index = 0; index < count; ++index) {
        setCodeAt(destination, start + index, codeAt(source, index));
    }
    setCodeAt(destination, start + count, kTerminator);
    return count;
}

}  // namespace

std::uint32_t packedTextLength(const std::uint8_t* text) {
    return text == nullptr ? 0 : lengthUpTo(text, kNoLimit);
}

std::uint32_t packedTextByteSize(const std::uint8_t* text) {
    std::uint32_t length = 0;
    return packedTextByteSize(text, length);
}

std::uint32_t packedTextByteSize(const std::uint8_t* text, std::uint32_t& length) {
    if (text == nullptr) return 0;
    length = packedTextLength(text);
    return divideRoundingUp((length + 1) * kCodeBits, kBitsPerByte);
}

std::uint32_t packedTextCopy(std::uint8_t* destination, const std::uint8_t* source) {
    return copyCodes(destination, 0, source, kNoLimit);
}

std::uint8_t* packedTextCopyN(std::uint8_t* destination, const std::uint8_t* source,
                              std::uint32_t max) {
    copyCodes(destination, 0, source, max);
    return destination;
}

std::uint8_t* packedTextAppend(std::uint8_t* destination, const std::uint8_t* source) {
    return packedTextAppendN(destination, source, kNoLimit);
}

std::uint8_t* packedTextAppendN(std::uint8_t* destination, const std::uint8_t* source,
                                std::uint32_t max) {
    if (destination == nullptr || source == nullptr) return nullptr;
    copyCodes(destination, packedTextLength(destination), source, max);
    return destination;
}

std::uint16_t packedTextCutAtLast(std::uint8_t* text, std::uint16_t code, bool cut) {
    for (std::uint32_t index = packedTextLength(text); index-- > 0;) {
        if (codeAt(text, index) != code) continue;
        if (cut && index > 0) setCodeAt(text, index, kTerminator);
        return static_cast<std::uint16_t>(index);
    }
    return kPackedCodeNotFound;
}
