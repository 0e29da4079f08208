#include "NarrowString.h"

#include <cstdlib>
#include <cwchar>

namespace VKX {

NarrowString::NarrowString(const wchar_t* wide)
    : buffer_(wide != nullptr ? std::wcslen(wide) : 0, '\0'), whole_(wide != nullptr) {
    if (!whole_) return;
    // Measuring finds a text that would be cut, but on Windows only converting finds every
    // character that the locale lacks.
    const std::size_t length = buffer_.size();
    whole_ = std::wcstombs(nullptr, wide, 0) == length &&
             std::wcstombs(buffer_.data(), wide, length) == length;
    if (!whole_) buffer_.clear();
}

}  // namespace VKX
