#include <gtest/gtest.h>

#include <vector>

#include "CKBitArray.h"
#include "CKBlockBitmap.h"

namespace {

constexpr const char* kFatal = "CKPCErrorManager";

std::vector<int> findAll(const CKBitArray& bits, bool value) {
    std::vector<int> found;
    for (int bit = bits.findNext(CKBitArray::kNone, value); bit != CKBitArray::kNone;
         bit = bits.findNext(bit, value)) {
        found.push_back(bit);
    }
    return found;
}

TEST(BitArray, SearchFindsExactlyTheChangedBits) {
    const struct {
        std::uint16_t bitCount;
        std::vector<int> changed;
    } cases[] = {
        {1, {0}}, {10, {}}, {10, {9}}, {20, {17}}, {32, {0, 2, 7, 8, 24}}, {65535, {300, 65534}},
    };
    for (const auto& [bitCount, changed] : cases) {
        CKBitArray zeros(bitCount, true);
        CKBitArray ones(bitCount, false);
        for (const int bit : changed) {
            zeros.set(bit);
            ones.clear(bit);
        }
        EXPECT_EQ(findAll(zeros, true), changed);
        EXPECT_EQ(findAll(ones, false), changed);
    }
}

TEST(BitArray, SpareBitsOfTheLastByteAreNeverFound) {
    CKBitArray bits(3, true);
    bits.setAll();
    EXPECT_EQ(findAll(bits, true), (std::vector{0, 1, 2}));
    bits.clearAll();
    EXPECT_EQ(findAll(bits, false), (std::vector{0, 1, 2}));
}

TEST(BitArray, AnIndexOutsideTheArrayIsFatal) {
    CKBitArray bits(10, true);
    EXPECT_DEATH(bits.test(10), kFatal);
    EXPECT_DEATH(bits.set(10), kFatal);
    EXPECT_DEATH(bits.clear(10), kFatal);
    EXPECT_DEATH(bits.findNext(-2, true), kFatal);
    EXPECT_DEATH(bits.findNext(10, true), kFatal);
    EXPECT_DEATH(CKBitArray(0, true), kFatal);
}

TEST(BlockBitmap, AWriteChangesOneBitAndAllocatesOnlyItsBlock) {
    constexpr std::uint32_t kBit = 2 * 1024 + 33;
    CKBlockBitmap bitmap(5000, 32, 0);
    for (const std::uint8_t defaultValue : {7, 0}) {
        const bool background = defaultValue != 0;
        bitmap.reset(defaultValue);
        EXPECT_EQ(bitmap.block(2), nullptr);

        bitmap.set(kBit, !background);
        for (std::uint32_t bit = 0; bit < 5 * 1024; ++bit) {
            ASSERT_EQ(bitmap.get(bit), background != (bit == kBit)) << bit;
        }
        for (std::uint32_t index = 0; index < 5; ++index) {
            EXPECT_EQ(bitmap.block(index) != nullptr, index == 2);
        }
    }
}

TEST(BlockBitmap, TheLargestSizesDoNotWrap) {
    CKBlockBitmap bitmap(0xFFFFFFFF, 1U << 16, 0);
    bitmap.set(0xFFFFFFFE, true);
    EXPECT_TRUE(bitmap.get(0xFFFFFFFE));
    EXPECT_TRUE(CKBlockBitmap(100, 1U << 27, 1).get(99));
}

TEST(BlockBitmap, ABadShapeOrABitBehindTheLastBlockIsFatal) {
    CKBlockBitmap bitmap(100, 32, 0);
    EXPECT_DEATH(bitmap.get(1024), kFatal);
    EXPECT_DEATH(bitmap.set(1024, true), kFatal);
    EXPECT_DEATH(CKBlockBitmap(0, 32, 0), kFatal);
    EXPECT_DEATH(CKBlockBitmap(100, 0, 0), kFatal);
    EXPECT_DEATH(CKBlockBitmap(100, 24, 0), kFatal);
}

}  // namespace
