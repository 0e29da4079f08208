#include <gtest/gtest.h>

#include <string>

#include "MemoryFunctions.h"
#include "StringFunctions.h"

namespace {

using namespace std::string_literals;

constexpr const char* kFatal = "CKPCErrorManager";

TEST(Memory, OverlappingAreasArriveIntact) {
    char text[] = "abcdef";
    EXPECT_EQ(memoryCopy(text, text + 1, 4), text);
    EXPECT_STREQ(text, "bcdeef");
    EXPECT_EQ(memoryMove(text + 1, text, 4), text + 1);
    EXPECT_STREQ(text, "bbcdef");
    EXPECT_EQ(memoryFill(text, 0x100 + 'x', 2), text);
    EXPECT_EQ(memoryCompare(text, "xxcz", 3), 0);
    EXPECT_LT(memoryCompare(text, "xxcz", 4), 0);
}

TEST(String, LengthStopsAtTheTerminatorOrTheLimit) {
    const char unterminated[] = {'a', 'b'};
    EXPECT_EQ(stringLengthMax(unterminated, 2), 2);
    EXPECT_EQ(stringLengthMax("abc", 10), 3);
    EXPECT_EQ(stringLengthMax("abc", -1), 3);
    EXPECT_EQ(stringLengthMax(nullptr, 5), -1);
}

TEST(String, BoundedCopyPadsAndBoundedAppendTerminates) {
    char text[] = "........";
    stringCopyN(text, "abcdef", 4);
    EXPECT_STREQ(text, "abcd....");
    stringCopyN(text, "xy", 4);
    EXPECT_EQ(std::string(text, 5), "xy\0\0."s);
    EXPECT_STREQ(stringAppendN(text, "12345", 3), "xy123");
    EXPECT_STREQ(stringAppendN(text, "z", 100), "xy123z");
}

TEST(String, TheTwoSearchesDifferOnTheTerminatorAndOnWideValues) {
    const char* text = "a/b/\xE9";
    const struct {
        int character;
        const char* first;
        const char* last;
    } cases[] = {
        {'/', text + 1, text + 3},  {'x', nullptr, nullptr},  {0, text + 5, nullptr},
        {0xE9, text + 4, text + 4}, {-23, nullptr, text + 4}, {0x100 + 'a', nullptr, text},
    };
    for (const auto& [character, first, last] : cases) {
        EXPECT_EQ(stringFindChar(text, character), first) << character;
        EXPECT_EQ(stringFindLast(text, character), last) << character;
    }
}

TEST(String, TextsOfAnyLengthAreReversed) {
    const std::string run(300, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"a", "a"}, {"abc", "cba"}, {"ab" + run, run + "ba"}};
    for (auto [text, reversed] : cases) {
        stringReverse(text.data());
        EXPECT_EQ(text, reversed);
    }
}

TEST(String, TheFirstNumberIsFoundWithItsSign) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc-12.5x", "-12.5"},
        {"a7", "7"},
        {"-x5", "5"},
        {"1,5.-2", "1,5."},
        {std::string(40000, ' ') + "-3", "-3"},
    };
    std::int16_t length = 0;
    for (const auto& [text, number] : cases) {
        const char* start = stringFindNumber(text.c_str(), length);
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(std::string(start, length), number);
    }
    EXPECT_EQ(stringFindNumber("-.x", length), nullptr);
    EXPECT_EQ(length, 0);
}

TEST(MemoryAndString, ANullTextOrALengthOutOfRangeIsFatal) {
    char text[] = "abc";
    std::int16_t length = 0;
    EXPECT_DEATH(stringLength(nullptr), kFatal);
    EXPECT_DEATH(stringFindChar(nullptr, 'a'), kFatal);
    EXPECT_DEATH(stringFindLast(nullptr, 'a'), kFatal);
    EXPECT_DEATH(stringAppendN(nullptr, text, 1), kFatal);
    EXPECT_DEATH(stringReverse(nullptr), kFatal);
    EXPECT_DEATH(stringCopyN(text, "x", -1), kFatal);
    EXPECT_DEATH(memoryMove(text, "x", -1), kFatal);
    EXPECT_DEATH(stringFindNumber(std::string(32768, '1').c_str(), length), kFatal);
}

}  // namespace
