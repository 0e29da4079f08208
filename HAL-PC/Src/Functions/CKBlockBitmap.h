#pragma once

#include <bit>
#include <cstdint>
#include <vector>

// A large, sparse bitmap. A block of 32-bit words takes memory from the first `set` into it; until
// then its bits read as the default (true unless 0). The whole last block may be used, and a bit
// behind it is a fatal error.
class CKBlockBitmap {
public:
    // `bitCount` is not 0, and `wordsPerBlock` is a power of two.
    CKBlockBitmap(std::uint32_t bitCount, std::uint32_t wordsPerBlock, std::uint8_t defaultValue);

    std::uint32_t bitCount() const { return bitCount_; }
    std::uint32_t blockCount() const { return blocks_.size(); }

    bool get(std::uint32_t bit) const;
    void set(std::uint32_t bit, bool value);

    // Frees every block, so that all bits read as the new default.
    void reset(std::uint8_t defaultValue);

    // The words of a block, or null while it is absent.
    const std::uint32_t* block(std::uint32_t index) const;

    static constexpr bool isPowerOfTwo(std::uint32_t value) { return std::has_single_bit(value); }

private:
    // Empty while absent.
    using Block = std::vector<std::uint32_t>;

    // Where a bit is kept.
    struct Word {
        std::uint32_t block;
        std::uint32_t index;
        std::uint32_t mask;
    };

    Word word(std::uint32_t bit) const;

    std::uint8_t defaultValue_;
    std::uint32_t bitCount_;
    std::uint32_t wordsPerBlock_;
    std::vector<Block> blocks_;
};
