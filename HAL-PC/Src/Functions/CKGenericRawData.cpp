#include "CKGenericRawData.h"

#include <algorithm>

#include "CKPCErrorManager.h"

namespace VTR {
namespace {

constexpr std::uint32_t kBitsPerByte = 8;
constexpr std::uint8_t kWidestField = 32;

constexpr std::uint8_t maskOf(std::uint32_t bit) {
    return 1U << bit % kBitsPerByte;
}

}  // namespace

CKGenericRawData::CKGenericRawData(std::uint16_t size, std::uint8_t fill)
    : size_(size),
      fill_(fill),
      owned_(size, fill),
      data_(owned_.data()),
      writable_(owned_.data()) {}

CKGenericRawData::CKGenericRawData(std::uint8_t* data, std::uint8_t fill)
    : fill_(fill), data_(data), writable_(data) {
    CKPCErrorManager::require(data != nullptr);
}

CKGenericRawData::CKGenericRawData(const std::uint8_t* data, std::uint8_t fill)
    : fill_(fill), data_(data) {
    CKPCErrorManager::require(data != nullptr);
}

std::uint32_t CKGenericRawData::getBits(std::uint32_t bitOffset, std::uint8_t width) const {
    requireBits(bitOffset, width);
    std::uint32_t value = 0;
    for (std::uint32_t place = 0; place < std::min(width, kWidestField); ++place) {
        const std::uint32_t bit = bitOffset + place;
        if ((data_[bit / kBitsPerByte] & maskOf(bit)) != 0) value |= 1U << place;
    }
    return value;
}

void CKGenericRawData::setBits(std::uint32_t bitOffset, std::uint8_t width, std::uint32_t value) {
    if (isReadOnly()) return;
    requireBits(bitOffset, width);
    for (std::uint32_t place = 0; place < std::min(width, kWidestField); ++place) {
        const std::uint32_t bit = bitOffset + place;
        std::uint8_t& byte = writable_[bit / kBitsPerByte];
        byte = (value >> place & 1) != 0 ? byte | maskOf(bit) : byte & ~maskOf(bit);
    }
}

bool CKGenericRawData::isFilled(std::uint32_t bitOffset, std::uint16_t byteCount) const {
    const std::uint8_t* first = data_ + firstOfBytes(bitOffset, byteCount);
    return std::count(first, first + byteCount, fill_) == byteCount;
}

void CKGenericRawData::fill(std::uint32_t bitOffset, std::uint16_t byteCount) {
    if (isReadOnly()) return;
    std::fill_n(writable_ + firstOfBytes(bitOffset, byteCount), byteCount, fill_);
}

void CKGenericRawData::requireBits(std::uint32_t bitOffset, std::uint32_t bitCount) const {
    CKPCErrorManager::require(std::uint64_t{bitOffset} + bitCount <= size_ * kBitsPerByte);
}

std::uint32_t CKGenericRawData::firstOfBytes(std::uint32_t bitOffset,
                                             std::uint16_t byteCount) const {
    const std::uint32_t first = bitOffset / kBitsPerByte;
    requireBits(first * kBitsPerByte, byteCount * kBitsPerByte);
    return first;
}

}  // namespace VTR
