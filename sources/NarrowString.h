#pragma once

#include <cstddef>
#include <string>

namespace VKX {

// The narrow copy of a host's string, in the C runtime's current locale and with one byte for each
// character. Of a string that has no such form nothing is kept: a part of it would name another
// file or entry. A null pointer is such a string too.
class NarrowString {
public:
    explicit NarrowString(const wchar_t* wide);

    // A zeroed buffer for the caller to fill.
    explicit NarrowString(std::size_t bytes) : buffer_(bytes, '\0') {}

    // False when the string did not convert, or there was none. The text is empty then.
    bool isWhole() const { return whole_; }

    const char* c_str() const { return buffer_.c_str(); }
    char* data() { return buffer_.data(); }

private:
    std::string buffer_;
    bool whole_ = true;
};

}  // namespace VKX
