#include "WideString.h"

#include <cstdlib>
#include <cstring>

namespace VKX {

WideString::WideString(const char* narrow) : WideString(std::strlen(narrow) + 1) {
    constexpr auto kFailed = static_cast<std::size_t>(-1);
    if (std::mbstowcs(buffer(), narrow, length()) == kFailed) buffer_.front() = L'\0';
}

}  // namespace VKX
