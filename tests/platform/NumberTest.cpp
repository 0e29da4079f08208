#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

#include "MathFunctions.h"
#include "NumberText.h"

namespace {

TEST(NumberText, IntegersConvertOverTheirWholeRange) {
    char text[21];
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "0"},
        {-305, "-305"},
        {1'000'000'000'000, "1000000000000"},
        {INT64_MIN, "-9223372036854775808"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(int64ToText(value, text), std::ssize(expected) + 1);
        EXPECT_EQ(text, expected);
    }
    EXPECT_EQ(int32ToText(INT32_MIN, text), 12);
    EXPECT_STREQ(text, "-2147483648");
}

TEST(NumberText, DoublesAreRoundedOrTruncatedToTheirDecimals) {
    const struct {
        double value;
        std::uint8_t decimals;
        std::string rounded;
        std::string truncated;
    } cases[] = {
        {3.14159, 2, "3.14", "3.14"},
        {0.05, 2, "0.05", "0.05"},
        {0.039, 3, "0.039", "0.039"},
        {1 - 0x1p-53, 18, "0.999999999999999889", "0.999999999999999889"},
        {1.125, 2, "1.13", "1.12"},
        {1.999, 2, "2.00", "1.99"},
        {-9.996, 2, "-10.00", "-9.99"},
        {-0.004, 2, "0.00", "0.00"},
        {-0.007, 2, "-0.01", "-0.00"},
        {-2.5, 0, "-3", "-2"},
        {0x1p52 + 1, 0, "4503599627370497", "4503599627370497"},
        {-0x1p64, 1, "-18446744073709551616.0", "-18446744073709551616.0"},
        {0x1p-20, 19, "0.0000009536743164063", "0.0000009536743164062"},
        {NAN, 2, "nan", "nan"},
        {-INFINITY, 2, "-inf", "-inf"},
    };
    char text[600];
    for (const auto& [value, decimals, rounded, truncated] : cases) {
        EXPECT_EQ(doubleToText(value, text, decimals, false), std::ssize(rounded) + 1);
        EXPECT_EQ(text, rounded);
        EXPECT_EQ(doubleToText(value, text, decimals, true), std::ssize(truncated) + 1);
        EXPECT_EQ(text, truncated);
    }
    EXPECT_EQ(doubleToText(-DBL_MAX, text, 255, false), 1 + 309 + 1 + 255 + 1);
}

TEST(NumberText, ReadingStopsAtTheFirstOtherCharacter) {
    const struct {
        std::string text;
        double value;
        std::int32_t whole;
    } cases[] = {
        {"12.5", 12.5, 12},
        {"-.25", -0.25, 0},
        {"-7.9.1", -7.9, -7},
        {"1e3", 1, 1},
        {"+7", 0, 0},
        {"", 0, 0},
        {"-2147483648", -2147483648.0, INT32_MIN},
        {"2147483648", 2147483648.0, INT32_MAX},
        {"-99999999999", -99999999999.0, INT32_MIN},
        {"1.5" + std::string(255, '0'), 1.5, 1},
        {"1.5" + std::string(6000, '0'), 1.5, 1},
    };
    for (const auto& [text, value, whole] : cases) {
        EXPECT_DOUBLE_EQ(textToDouble(text.c_str()), value) << text;
        EXPECT_EQ(textToInt(text.c_str()), whole) << text;
    }
}

TEST(FormatText, ConvertsItsFourKindsOfArgument) {
    char text[64];
    EXPECT_EQ(formatText(text, 63, "d=%d,%s%c %%u%", INT32_MIN, "ab", 0x100 + '!', UINT32_MAX), 28);
    EXPECT_STREQ(text, "d=-2147483648,ab! 4294967295");
    EXPECT_DEATH(formatText(text, 63, "%x", 1), "CKPCErrorManager");
}

TEST(FormatText, StopsAtTheBudgetButFinishesAConversion) {
    const std::pair<int, std::string> cases[] = {
        {-1, ""}, {2, "ab"}, {3, "ab1234"}, {7, "ab1234y"}};
    char text[16];
    for (const auto& [budget, expected] : cases) {
        EXPECT_EQ(formatText(text, budget, "ab%dyz", 1234), std::ssize(expected));
        EXPECT_EQ(text, expected);
    }
}

TEST(Math, TheToleranceIsStrictAndANanComparesAbove) {
    const struct {
        double a;
        double b;
        int order;
    } cases[] = {{1, 1.125, 0}, {1, 1.25, -1}, {1.25, 1, 1}, {NAN, 1, 1}, {1, NAN, 1}};
    for (const auto& [a, b, order] : cases) {
        EXPECT_EQ(compareWithTolerance(a, b, 0.25), order) << a << ' ' << b;
    }
}

TEST(Math, DigitsAreCountedInTheLow32BitsOfTheWholePart) {
    const std::pair<double, int> cases[] = {{0, 1},           {9.9, 1},   {10, 2}, {4294967295, 10},
                                            {0x1p32 + 10, 2}, {1e300, 1}, {NAN, 1}};
    for (const auto& [value, digits] : cases) {
        EXPECT_EQ(decimalDigitCountOfDouble(value), digits) << value;
    }
}

TEST(Math, PowersHaveTheirStatedPrecisionAndRange) {
    EXPECT_EQ(powerOfTen(0), 1);
    EXPECT_EQ(powerOfTen(27), 1e27L);
    EXPECT_EQ(powerOfTen(-2), 0.01L);
    EXPECT_EQ(powerOfTen(INT_MAX), positiveInfinity());
    EXPECT_EQ(powerOfTen(INT_MIN), 0);
    EXPECT_EQ(powerFloat(2, 0.5F), 0x1.6a09e6p0L);
}

TEST(Math, TheNanConstantsAreStoredAtLoad) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(nanDouble())), 0x7FFFFFFFFFFFFFFFU);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(nanFloat())), 0x7FFFFFFFU);
}

}  // namespace
