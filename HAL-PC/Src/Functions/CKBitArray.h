#pragma once

#include <cstdint>
#include <vector>

// A fixed array of 1 to 65535 bits. An index outside it is a fatal error.
class CKBitArray {
public:
    static constexpr int kNone = -1;

    // The bits start as 0 when `cleared`, otherwise as 1.
    CKBitArray(std::uint16_t bitCount, bool cleared);

    std::uint16_t bitCount() const { return bitCount_; }

    bool test(std::uint16_t bit) const;
    void set(std::uint16_t bit);
    void clear(std::uint16_t bit);

    void setAll();
    void clearAll();

    // The first index above `from` whose bit is `value`, or kNone. From kNone, the search starts
    // at bit 0.
    int findNext(int from, bool value) const;

private:
    std::size_t byteOf(std::uint16_t bit) const;

    std::uint16_t bitCount_;
    std::vector<std::uint8_t> bits_;
};
