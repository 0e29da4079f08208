#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "Result.h"

// Lets a failed expectation show the code's number.
std::ostream& operator<<(std::ostream& out, Result result);

namespace support {

using ByteVector = std::vector<std::uint8_t>;

// The same bytes for the same seed, on every platform.
ByteVector randomBytes(std::size_t count, std::uint32_t seed);

ByteVector copyOf(ConstBytes bytes);

// The two CRCs from their definitions, so that expected bytes owe nothing to the product.
// The first is the standard CRC-16/MODBUS: its bytes are not exchanged.
std::uint16_t referenceModbus(ConstBytes data);
std::uint16_t referenceXmodem(ConstBytes data);

// A file in the temporary folder that is removed with this object.
class TemporaryFile {
public:
    explicit TemporaryFile(ConstBytes content = {});
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    const std::string& path() const { return path_; }
    std::wstring widePath() const { return {path_.begin(), path_.end()}; }

    ByteVector read() const;
    void write(ConstBytes content) const;

private:
    std::string path_;
};

}  // namespace support
