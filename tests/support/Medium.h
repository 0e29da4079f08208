#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "ByteOrder.h"

namespace support {

// Where a simulated drive keeps its bytes.
class Medium {
public:
    // Every byte is 0xFF.
    static std::unique_ptr<Medium> inMemory(std::size_t bytes);
    // An existing file. Each read and write is one call to the operating system.
    static std::unique_ptr<Medium> inFile(const std::string& path);

    virtual ~Medium() = default;

    virtual std::size_t size() const = 0;
    virtual void read(std::size_t at, Bytes buffer) = 0;
    virtual void write(std::size_t at, ConstBytes data) = 0;
};

}  // namespace support
