#pragma once

#include <cstdint>
#include <string_view>

// Routines for narrow, zero-terminated texts. Only stringLengthMax accepts a null text.

inline constexpr std::string_view kDecimalDigits = "0123456789";

// A null text is a fatal error.
int stringLength(const char* text);

// Reads at most `max` characters, unless `max` is negative. Answers -1 for a null text.
int stringLengthMax(const char* text, int max);

void stringCopy(char* destination, const char* source);

// Writes exactly `count` bytes: a short source is padded with zeros, and a long one is left
// without a terminator. A negative count is a fatal error.
char* stringCopyN(char* destination, const char* source, int count);

int stringCompare(const char* a, const char* b);
int stringCompareN(const char* a, const char* b, int count);

char* stringAppend(char* destination, const char* source);

// Appends at most `count` characters, and a terminator.
char* stringAppendN(char* destination, const char* source, unsigned count);

// The first byte whose unsigned value is `character`, the terminator included; or null.
const char* stringFindChar(const char* text, int character);

// The last byte that equals the low byte of `character`, the terminator excluded; or null.
const char* stringFindLast(const char* text, int character);

void stringReverse(char* text);

// strtok, with its hidden position: a null text continues the previous one.
char* stringTokenize(char* text, const char* delimiters);

// The first number: a digit, a '-' just before it, and the digits, points and commas behind it.
// Without one, the answer is null and the length 0. A length beyond 32767 is a fatal error.
const char* stringFindNumber(const char* text, std::int16_t& length);
