#pragma once

#include <cstdint>

int countSetBits(std::uint32_t value);

// By repeated multiplication, so exact as far as the type allows. Infinity or 0 beyond its range.
long double powerOfTen(int exponent);

// 0 has one digit.
std::uint8_t decimalDigitCount(std::uint32_t value);

// Counts the low 32 bits of the whole part, so it is meant for 0 to 2^32 - 1. A value that no
// signed 64-bit integer holds counts as 0.
std::uint8_t decimalDigitCountOfDouble(double value);

// 0 when the two are less than `tolerance` apart, otherwise -1 when `a` is the smaller, else 1.
// A NaN gives 1.
int compareWithTolerance(double a, double b, double tolerance);

long double positiveInfinity();

// Quiet NaNs with every mantissa bit set. initNanConstants stores them at load; a global
// constructor that needs them calls it first.
long double nanDouble();
long double nanFloat();
void initNanConstants();

bool isNanFloat(float value);
bool isNanDouble(double value);
bool isInfiniteDouble(double value);

// The C runtime's functions, in the precision that the name tells.

long double absoluteFloat(float value);
long double absoluteDouble(double value);
long double roundFloat(float value);
long double roundDouble(double value);
long double ceilingDouble(double value);
long double squareRootFloat(float value);
long double squareRootDouble(double value);
long double powerFloat(float base, float exponent);
long double powerDouble(double base, double exponent);
long double sineFloat(float angle);
long double sineDouble(double angle);
long double cosineFloat(float angle);
long double cosineDouble(double angle);
long double arcCosineFloat(float value);
long double arcCosineDouble(double value);
