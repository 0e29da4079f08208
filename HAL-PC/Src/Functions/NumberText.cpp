#include "NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <limits>
#include <string>
#include <string_view>

#include "CKPCErrorManager.h"
#include "MathFunctions.h"
#include "StringFunctions.h"

namespace {

using DoubleLimits = std::numeric_limits<double>;

// The longest whole part and the longest fraction that a double has in decimal.
constexpr int kMostWholeDigits = DoubleLimits::max_exponent10 + 1;
constexpr int kMostFractionDigits = DoubleLimits::digits - DoubleLimits::min_exponent;

constexpr int kMostScaledDecimals = std::numeric_limits<std::int64_t>::digits10;

// A longer fraction would overflow while it is read as a whole number.
constexpr std::size_t kMostDecimalsRead = std::numeric_limits<long double>::max_exponent10;

int storeText(std::string_view text, char* buffer) {
    buffer[text.copy(buffer, text.size())] = '\0';
    return static_cast<int>(text.size()) + 1;
}

// Every digit, unrounded. Rounding this text is exact at any size and in any processor mode.
std::string exactText(double magnitude) {
    char text[kMostWholeDigits + 1 + kMostFractionDigits];
    const auto written = std::to_chars(std::begin(text), std::end(text), magnitude,
                                       std::chars_format::fixed, kMostFractionDigits);
    return {text, written.ptr};
}

void incrementLastDigit(std::string& number) {
    for (std::size_t index = number.size(); index-- > 0;) {
        char& digit = number[index];
        if (digit == '.') continue;
        if (digit != '9') {
            ++digit;
            return;
        }
        digit = '0';
    }
    number.insert(number.begin(), '1');
}

// Truncation goes by the fraction scaled in extended precision. That lifts a double which lies a
// hair below its decimal, such as 0.039, onto it.
std::string truncatedDecimals(double magnitude, int decimals) {
    const long double scale = powerOfTen(decimals);
    // The added 1 keeps the leading zeros, and the limit keeps a rounded product from carrying.
    const long double scaled = (std::fmod(magnitude, 1) + 1.0L) * scale;
    const std::int64_t limit = 2 * static_cast<std::int64_t>(scale) - 1;
    return std::to_string(std::min(static_cast<std::int64_t>(scaled), limit)).substr(1);
}

std::string finiteText(double value, std::uint8_t decimals, bool truncate) {
    const std::string exact = exactText(std::fabs(value));
    const std::size_t point = exact.find('.');
    const std::size_t firstDropped = point + 1 + decimals;
    const bool roundsUp = exact[firstDropped] >= '5';
    const bool roundsToZero = !roundsUp && exact.find_first_not_of("0.") >= firstDropped;

    std::string text = exact.substr(0, decimals == 0 ? point : firstDropped);
    if (roundsUp && !truncate) incrementLastDigit(text);
    if (truncate && decimals <= kMostScaledDecimals) {
        text.replace(text.size() - decimals, decimals,
                     truncatedDecimals(std::fabs(value), decimals));
    }
    return value < 0 && !roundsToZero ? '-' + text : text;
}

bool takeCharacter(std::string_view& text, char character) {
    if (!text.starts_with(character)) return false;
    text.remove_prefix(1);
    return true;
}

std::string_view takeDigits(std::string_view& text) {
    const std::string_view digits = text.substr(0, text.find_first_not_of(kDecimalDigits));
    text.remove_prefix(digits.size());
    return digits;
}

long double wholeValue(std::string_view digits) {
    long double value = 0;
    for (const char digit : digits) value = value * 10 + (digit - '0');
    return value;
}

long double fractionValue(std::string_view digits) {
    digits = digits.substr(0, kMostDecimalsRead);
    return wholeValue(digits) * powerOfTen(-static_cast<int>(digits.size()));
}

std::string convertArgument(char conversion, std::va_list& arguments) {
    switch (conversion) {
        case 'c': return {static_cast<char>(va_arg(arguments, int))};
        case 'd': return std::to_string(va_arg(arguments, std::int32_t));
        case 'u': return std::to_string(va_arg(arguments, std::uint32_t));
        case 's': {
            const char* text = va_arg(arguments, const char*);
            return {text, text + stringLength(text)};
        }
        default: CKPCErrorManager::fatal();
    }
}

}  // namespace

int int64ToText(std::int64_t value, char* buffer) {
    return storeText(std::to_string(value), buffer);
}

int int32ToText(std::int32_t value, char* buffer) {
    return int64ToText(value, buffer);
}

int doubleToText(double value, char* buffer, std::uint8_t decimals, bool truncate) {
    if (std::isnan(value)) return storeText("nan", buffer);
    if (std::isinf(value)) return storeText(value < 0 ? "-inf" : "inf", buffer);
    return storeText(finiteText(value, decimals, truncate), buffer);
}

long double textToDouble(const char* text) {
    std::string_view rest(text, stringLength(text));
    const bool negative = takeCharacter(rest, '-');
    long double value = wholeValue(takeDigits(rest));
    if (takeCharacter(rest, '.')) value += fractionValue(takeDigits(rest));
    return negative ? -value : value;
}

std::int32_t textToInt(const char* text) {
    using Limits = std::numeric_limits<std::int32_t>;
    return static_cast<std::int32_t>(
        std::clamp<long double>(textToDouble(text), Limits::min(), Limits::max()));
}

int formatText(char* destination, int budget, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string text;
    bool pending = false;
    for (; std::ssize(text) < budget && *format != '\0'; ++format) {
        if (*format == '%') {
            pending = true;
        } else if (pending) {
            text += convertArgument(*format, arguments);
            pending = false;
        } else {
            text += *format;
        }
    }
    va_end(arguments);
    storeText(text, destination);
    return static_cast<int>(text.size());
}
