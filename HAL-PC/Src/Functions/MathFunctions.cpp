#include "MathFunctions.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr std::uint64_t kNanDoubleBits = 0x7FFFFFFFFFFFFFFF;
constexpr std::uint32_t kNanFloatBits = 0x7FFFFFFF;
constexpr double kInt64Limit = 0x1p63;

double storedNanDouble;
float storedNanFloat;

[[maybe_unused]] const bool nansStoredAtLoad = (initNanConstants(), true);

}  // namespace

int countSetBits(std::uint32_t value) {
    return std::popcount(value);
}

long double powerOfTen(int exponent) {
    long double power = 1;
    for (auto left = std::llabs(exponent); left > 0 && !std::isinf(power); --left) power *= 10;
    return exponent < 0 ? 1 / power : power;
}

std::uint8_t decimalDigitCount(std::uint32_t value) {
    std::uint8_t count = 1;
    for (; value >= 10; value /= 10) ++count;
    return count;
}

std::uint8_t decimalDigitCountOfDouble(double value) {
    const std::int64_t whole =
        std::fabs(value) < kInt64Limit ? static_cast<std::int64_t>(value) : 0;
    return decimalDigitCount(static_cast<std::uint32_t>(whole));
}

int compareWithTolerance(double a, double b, double tolerance) {
    const long double difference = static_cast<long double>(a) - b;
    if (std::fabs(difference) < tolerance) return 0;
    return difference < 0 ? -1 : 1;
}

long double positiveInfinity() {
    return std::numeric_limits<long double>::infinity();
}

long double nanDouble() {
    return storedNanDouble;
}

long double nanFloat() {
    return storedNanFloat;
}

void initNanConstants() {
    storedNanDouble = std::bit_cast<double>(kNanDoubleBits);
    storedNanFloat = std::bit_cast<float>(kNanFloatBits);
}

bool isNanFloat(float value) {
    return std::isnan(value);
}

bool isNanDouble(double value) {
    return std::isnan(value);
}

bool isInfiniteDouble(double value) {
    return std::isinf(value);
}

long double absoluteFloat(float value) {
    return std::fabs(value);
}

long double absoluteDouble(double value) {
    return std::fabs(value);
}

long double roundFloat(float value) {
    return std::round(value);
}

long double roundDouble(double value) {
    return std::round(value);
}

long double ceilingDouble(double value) {
    return std::ceil(value);
}

long double squareRootFloat(float value) {
    return std::sqrt(value);
}

long double squareRootDouble(double value) {
    return std::sqrt(value);
}

long double powerFloat(float base, float exponent) {
    // On the x87 only a store to memory rounds to float.
    const volatile auto power = static_cast<float>(powerDouble(base, exponent));
    return power;
}

long double powerDouble(double base, double exponent) {
    return std::pow(base, exponent);
}

long double sineFloat(float angle) {
    return std::sin(angle);
}

long double sineDouble(double angle) {
    return std::sin(angle);
}

long double cosineFloat(float angle) {
    return std::cos(angle);
}

long double cosineDouble(double angle) {
    return std::cos(angle);
}

long double arcCosineFloat(float value) {
    return std::acos(value);
}

long double arcCosineDouble(double value) {
    return std::acos(value);
}
