#include <gtest/gtest.h>

#include "CKGenericRawData.h"
#include "PackedText.h"
#include "support/TestData.h"

namespace {

using support::ByteVector;
using VTR::CKGenericRawData;

constexpr const char* kFatal = "CKPCErrorManager";

// The codes 5, 7, 5 and the terminator.
const ByteVector kThreeCodes{0x05, 0x0E, 0x14, 0x00, 0x00};

TEST(RawData, AFieldIsWrittenLowBitsFirstAndSparesItsNeighbours) {
    const struct {
        std::uint32_t offset;
        std::uint8_t width;
        std::uint32_t value;
        ByteVector bytes;
    } cases[] = {
        {5, 9, 0, {0x1F, 0xC0}},
        {2, 3, 2, {0xEB}},
        {4, 32, 0x12345678, {0x8F, 0x67, 0x45, 0x23, 0xF1}},
        {0, 40, 0x12345678, {0x78, 0x56, 0x34, 0x12, 0xFF}},
        {8, 0, 0, {0xFF}},
    };
    for (const auto& [offset, width, value, expected] : cases) {
        ByteVector bytes(expected.size(), 0xFF);
        CKGenericRawData data(bytes.data(), 0);
        data.setBits(offset, width, value);
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(data.getBits(offset, width), value);
    }
}

TEST(RawData, FillingWorksOnWholeBytes) {
    CKGenericRawData data(3, 0xA5);
    EXPECT_TRUE(data.isFilled(0, 3));
    data.setBits(0, 24, 0);
    data.fill(15, 1);
    EXPECT_EQ(data.getBits(0, 24), 0x00A500U);
    EXPECT_TRUE(data.isFilled(9, 1));
    EXPECT_FALSE(data.isFilled(8, 2));
}

TEST(RawData, ReadOnlyBytesIgnoreEveryWrite) {
    CKGenericRawData data(kThreeCodes.data(), 0xFF);
    data.setBits(0, 8, 0);
    data.setBits(0xFFFFFFFF, 8, 0);
    data.fill(0, 1);
    EXPECT_EQ(data.getBits(0, 9), 5U);
}

TEST(RawData, AnAccessPastTheEndIsFatal) {
    CKGenericRawData data(2, 0x11);
    EXPECT_EQ(data.getBits(8, 8), 0x11U);
    EXPECT_DEATH(data.getBits(9, 8), kFatal);
    EXPECT_DEATH(data.getBits(0xFFFFFFFC, 8), kFatal);
    EXPECT_DEATH(data.setBits(0xFFFFFFFC, 8, 0), kFatal);
    EXPECT_DEATH(data.isFilled(8, 2), kFatal);
    EXPECT_DEATH(data.fill(0xFFFFFFF8, 1), kFatal);
}

TEST(PackedText, IsMeasuredInCodesAndInBytes) {
    const std::pair<ByteVector, std::uint32_t> cases[] = {
        {{0x00, 0x00}, 0}, {{0x00, 0x01, 0x00}, 1}, {{0x41, 0xFE, 0x03, 0x00}, 2}};
    for (const auto& [text, codes] : cases) {
        std::uint32_t length = 99;
        EXPECT_EQ(packedTextByteSize(text.data(), length), text.size());
        EXPECT_EQ(length, codes);
    }
    EXPECT_EQ(packedTextLength(nullptr), 0U);
    EXPECT_EQ(packedTextByteSize(nullptr), 0U);
    EXPECT_DEATH(packedTextLength(ByteVector(0x10000, 0xFF).data()), kFatal);
}

TEST(PackedText, CopiesAreTerminatedAndKeepTheBitsBehindThem) {
    ByteVector text(5, 0xFF);
    EXPECT_EQ(packedTextCopyN(text.data(), kThreeCodes.data(), 1), text.data());
    EXPECT_EQ(text, (ByteVector{0x05, 0x00, 0xFC, 0xFF, 0xFF}));
    EXPECT_EQ(packedTextCopy(text.data(), kThreeCodes.data()), 3U);
    EXPECT_EQ(text, (ByteVector{0x05, 0x0E, 0x14, 0x00, 0xF0}));
}

TEST(PackedText, AppendsBehindTheLastCodeEvenFromItself) {
    ByteVector text{0x41, 0, 0, 0, 0, 0};
    EXPECT_EQ(packedTextAppend(text.data(), nullptr), nullptr);
    EXPECT_EQ(packedTextAppend(nullptr, text.data()), nullptr);
    EXPECT_EQ(packedTextAppendN(text.data(), kThreeCodes.data(), 1), text.data());
    EXPECT_EQ(packedTextAppend(text.data(), text.data()), text.data());
    EXPECT_EQ(text, (ByteVector{0x41, 0x0A, 0x04, 0x29, 0x00, 0x00}));
}

TEST(PackedText, IsCutAtTheLastMatchButNeverToNothing) {
    const struct {
        std::uint16_t code;
        bool cut;
        std::uint16_t index;
        std::uint32_t lengthLeft;
    } steps[] = {{9, true, 0xFFFF, 3}, {5, false, 2, 3}, {5, true, 2, 2}, {5, true, 0, 2}};
    ByteVector text = kThreeCodes;
    for (const auto& [code, cut, index, lengthLeft] : steps) {
        EXPECT_EQ(packedTextCutAtLast(text.data(), code, cut), index);
        EXPECT_EQ(packedTextLength(text.data()), lengthLeft);
    }
}

}  // namespace
