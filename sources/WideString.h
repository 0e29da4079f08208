#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace VKX {

// A buffer of wide characters, its own or a caller's.
class WideString {
public:
    // Zeroed.
    explicit WideString(std::size_t length) : storage_(length), buffer_(storage_) {}

    // The caller's buffer must outlive this object.
    explicit WideString(std::span<wchar_t> buffer) : buffer_(buffer) {}

    // Converts in the C runtime's current locale. The text is empty when that fails.
    explicit WideString(const char* narrow);

    WideString(const WideString&) = delete;
    WideString& operator=(const WideString&) = delete;

    // In characters, with the room for the terminator.
    std::size_t length() const { return buffer_.size(); }
    bool owned() const { return !storage_.empty(); }
    wchar_t* buffer() const { return buffer_.data(); }

private:
    std::vector<wchar_t> storage_;
    std::span<wchar_t> buffer_;
};

}  // namespace VKX
