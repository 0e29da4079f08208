#pragma once

#include <cstdint>

// Numbers to and from decimal text, whatever the locale.

// These three write a terminated text and answer its length with the terminator.
int int64ToText(std::int64_t value, char* buffer);
int int32ToText(std::int32_t value, char* buffer);

// Writes exactly `decimals` digits behind the point, and no point for 0. Halves round away from
// zero unless `truncate`, and a value that would round to zero has no sign. The whole part is
// written in full, which takes up to 309 digits; what is not finite reads "nan", "inf" or "-inf".
int doubleToText(double value, char* buffer, std::uint8_t decimals, bool truncate);

// Reads an optional '-', digits, and optionally a point and more digits, up to the first other
// character. A text without digits gives 0.
long double textToDouble(const char* text);

// textToDouble truncated toward zero, and held at the limits of the type.
std::int32_t textToInt(const char* text);

// A formatter for %c, %d, %u and %s; any other conversion is a fatal error, and a '%' is never
// written. It stops once `budget` characters are out, but finishes a conversion it has begun: the
// destination needs room for that and the terminator. Answers the length without the terminator.
int formatText(char* destination, int budget, const char* format, ...);
