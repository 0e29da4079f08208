#pragma once

#include <cstdint>

namespace VTR {

// One piece of a write request: `length` bytes that belong at `position` of an entry or a file.
// A chunk without data ends a list.
struct CKDataChunk {
    CKDataChunk() = default;
    CKDataChunk(const void* bytes, std::uint32_t at, std::uint32_t count)
        : data(static_cast<const std::uint8_t*>(bytes)), position(at), length(count) {}

    bool isTerminator() const { return data == nullptr; }

    const std::uint8_t* data = nullptr;
    std::uint32_t position = 0;
    std::uint32_t length = 0;
};

}  // namespace VTR
