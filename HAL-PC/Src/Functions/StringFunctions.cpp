#include "StringFunctions.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "CKPCErrorManager.h"

namespace {

constexpr std::string_view kNumberCharacters = "0123456789.,";
constexpr std::size_t kNotFound = std::string_view::npos;

std::string_view viewOf(const char* text) {
    CKPCErrorManager::require(text != nullptr);
    return text;
}

}  // namespace

int stringLength(const char* text) {
    return static_cast<int>(viewOf(text).size());
}

int stringLengthMax(const char* text, int max) {
    if (text == nullptr) return -1;
    int length = 0;
    while (length != max && text[length] != '\0') ++length;
    return length;
}

void stringCopy(char* destination, const char* source) {
    std::strcpy(destination, source);
}

char* stringCopyN(char* destination, const char* source, int count) {
    CKPCErrorManager::require(count >= 0);
    return std::strncpy(destination, source, count);
}

int stringCompare(const char* a, const char* b) {
    return std::strcmp(a, b);
}

int stringCompareN(const char* a, const char* b, int count) {
    return std::strncmp(a, b, count);
}

char* stringAppend(char* destination, const char* source) {
    return std::strcat(destination, source);
}

char* stringAppendN(char* destination, const char* source, unsigned count) {
    CKPCErrorManager::require(destination != nullptr && source != nullptr);
    return std::strncat(destination, source, count);
}

const char* stringFindChar(const char* text, int character) {
    CKPCErrorManager::require(text != nullptr);
    return std::in_range<std::uint8_t>(character) ? std::strchr(text, character) : nullptr;
}

const char* stringFindLast(const char* text, int character) {
    const std::size_t position = viewOf(text).rfind(static_cast<char>(character));
    return position == kNotFound ? nullptr : text + position;
}

void stringReverse(char* text) {
    std::reverse(text, text + stringLength(text));
}

char* stringTokenize(char* text, const char* delimiters) {
    return std::strtok(text, delimiters);
}

const char* stringFindNumber(const char* text, std::int16_t& length) {
    length = 0;
    const std::string_view view = viewOf(text);
    const std::size_t digit = view.find_first_of(kDecimalDigits);
    if (digit == kNotFound) return nullptr;

    const std::size_t start = digit > 0 && view[digit - 1] == '-' ? digit - 1 : digit;
    const std::size_t end = std::min(view.find_first_not_of(kNumberCharacters, digit), view.size());
    CKPCErrorManager::require(std::in_range<std::int16_t>(end - start));
    length = static_cast<std::int16_t>(end - start);
    return text + start;
}
