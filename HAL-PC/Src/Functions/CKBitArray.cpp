#include "CKBitArray.h"

#include <algorithm>

#include "Arithmetic.h"
#include "CKPCErrorManager.h"

namespace {

constexpr int kBitsPerByte = 8;
constexpr std::uint8_t kAllClear = 0x00;
constexpr std::uint8_t kAllSet = 0xFF;

constexpr std::uint8_t maskOf(std::uint16_t bit) {
    return 1U << bit % kBitsPerByte;
}

}  // namespace

CKBitArray::CKBitArray(std::uint16_t bitCount, bool cleared)
    : bitCount_(bitCount),
      bits_(divideRoundingUp(bitCount, kBitsPerByte), cleared ? kAllClear : kAllSet) {
    CKPCErrorManager::require(bitCount != 0);
}

bool CKBitArray::test(std::uint16_t bit) const {
    return (bits_[byteOf(bit)] & maskOf(bit)) != 0;
}

void CKBitArray::set(std::uint16_t bit) {
    bits_[byteOf(bit)] |= maskOf(bit);
}

void CKBitArray::clear(std::uint16_t bit) {
    bits_[byteOf(bit)] &= ~maskOf(bit);
}

void CKBitArray::setAll() {
    std::ranges::fill(bits_, kAllSet);
}

void CKBitArray::clearAll() {
    std::ranges::fill(bits_, kAllClear);
}

int CKBitArray::findNext(int from, bool value) const {
    CKPCErrorManager::require(from >= kNone && from < bitCount_);
    const std::uint8_t withoutMatch = value ? kAllClear : kAllSet;
    for (int bit = from + 1; bit < bitCount_;) {
        if (bits_[byteOf(bit)] == withoutMatch) {
            bit += kBitsPerByte - bit % kBitsPerByte;
        } else if (test(bit) == value) {
            return bit;
        } else {
            ++bit;
        }
    }
    return kNone;
}

std::size_t CKBitArray::byteOf(std::uint16_t bit) const {
    CKPCErrorManager::require(bit < bitCount_);
    return bit / kBitsPerByte;
}
