#pragma once

#include <cstdint>
#include <vector>

namespace VTR {

// Bytes seen as a stream of bits, least significant bit first. An access that reaches past the
// bytes is a fatal error. Writes to read-only bytes are ignored.
class CKGenericRawData {
public:
    // Owns `size` bytes, each set to `fill`.
    CKGenericRawData(std::uint16_t size, std::uint8_t fill);

    // Borrow bytes of unknown size: the caller keeps within them, and within 65535.
    CKGenericRawData(std::uint8_t* data, std::uint8_t fill);
    CKGenericRawData(const std::uint8_t* data, std::uint8_t fill);

    CKGenericRawData(const CKGenericRawData&) = delete;
    CKGenericRawData& operator=(const CKGenericRawData&) = delete;
    virtual ~CKGenericRawData() = default;

    // Of a wider field, these reach the first 32 bits.
    std::uint32_t getBits(std::uint32_t bitOffset, std::uint8_t width) const;
    void setBits(std::uint32_t bitOffset, std::uint8_t width, std::uint32_t value);

    // These work on whole bytes, starting with the one that holds `bitOffset`.
    virtual bool isFilled(std::uint32_t bitOffset, std::uint16_t byteCount) const;
    virtual void fill(std::uint32_t bitOffset, std::uint16_t byteCount);

private:
    static constexpr std::uint16_t kBorrowedSize = 0xFFFF;

    bool isReadOnly() const { return writable_ != data_; }
    void requireBits(std::uint32_t bitOffset, std::uint32_t bitCount) const;
    std::uint32_t firstOfBytes(std::uint32_t bitOffset, std::uint16_t byteCount) const;

    std::uint16_t size_ = kBorrowedSize;
    std::uint8_t fill_;
    std::vector<std::uint8_t> owned_;
    const std::uint8_t* data_;
    // The same bytes, or null when they are read-only.
    std::uint8_t* writable_ = nullptr;
};

}  // namespace VTR
