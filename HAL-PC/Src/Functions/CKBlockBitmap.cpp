#include "CKBlockBitmap.h"

#include "Arithmetic.h"
#include "CKPCErrorManager.h"

namespace {

constexpr std::uint32_t kBitsPerWord = 32;
constexpr std::uint32_t kAllSet = 0xFFFFFFFF;

}  // namespace

CKBlockBitmap::CKBlockBitmap(std::uint32_t bitCount, std::uint32_t wordsPerBlock,
                             std::uint8_t defaultValue)
    : defaultValue_(defaultValue), bitCount_(bitCount), wordsPerBlock_(wordsPerBlock) {
    CKPCErrorManager::require(bitCount != 0 && isPowerOfTwo(wordsPerBlock));
    blocks_.resize(divideRoundingUp(divideRoundingUp(bitCount, kBitsPerWord), wordsPerBlock));
}

bool CKBlockBitmap::get(std::uint32_t bit) const {
    const Word place = word(bit);
    const std::uint32_t* words = block(place.block);
    if (words == nullptr) return defaultValue_ != 0;
    return (words[place.index] & place.mask) != 0;
}

void CKBlockBitmap::set(std::uint32_t bit, bool value) {
    const Word place = word(bit);
    if (block(place.block) == nullptr) {
        blocks_[place.block].assign(wordsPerBlock_, defaultValue_ != 0 ? kAllSet : 0);
    }
    std::uint32_t& bits = blocks_[place.block][place.index];
    bits = value ? bits | place.mask : bits & ~place.mask;
}

void CKBlockBitmap::reset(std::uint8_t defaultValue) {
    for (Block& words : blocks_) words = Block();
    defaultValue_ = defaultValue;
}

const std::uint32_t* CKBlockBitmap::block(std::uint32_t index) const {
    CKPCErrorManager::require(index < blockCount());
    return blocks_[index].empty() ? nullptr : blocks_[index].data();
}

CKBlockBitmap::Word CKBlockBitmap::word(std::uint32_t bit) const {
    const std::uint32_t number = bit / kBitsPerWord;
    return {.block = number / wordsPerBlock_,
            .index = number % wordsPerBlock_,
            .mask = 1U << bit % kBitsPerWord};
}
