#pragma once

#include <algorithm>
#include <string_view>

#include "ByteOrder.h"

// A stored name is padded with zeros and has no terminator when it fills its field. Characters
// beyond the field are neither stored nor compared.

inline std::string_view flatLoadName(ConstBytes field) {
    const std::string_view characters(reinterpret_cast<const char*>(field.data()), field.size());
    return characters.substr(0, characters.find('\0'));
}

inline void flatStoreName(Bytes field, std::string_view name) {
    std::ranges::fill(field, 0);
    std::ranges::copy(name.substr(0, field.size()), field.begin());
}

inline bool flatNameMatches(ConstBytes field, std::string_view name) {
    return flatLoadName(field) == name.substr(0, field.size());
}
