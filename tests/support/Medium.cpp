#include "support/Medium.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "CKPCErrorManager.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace support {
namespace {

using CKPCErrorManager::require;

class MemoryMedium : public Medium {
public:
    explicit MemoryMedium(std::size_t bytes) : bytes_(bytes, 0xFF) {}

    std::size_t size() const override { return bytes_.size(); }
    void read(std::size_t at, Bytes buffer) override {
        std::memcpy(buffer.data(), range(at, buffer.size()), buffer.size());
    }
    void write(std::size_t at, ConstBytes data) override {
        std::memcpy(range(at, data.size()), data.data(), data.size());
    }

private:
    std::uint8_t* range(std::size_t at, std::size_t count) {
        require(at + count <= size());
        return bytes_.data() + at;
    }

    std::vector<std::uint8_t> bytes_;
};

class FileMedium : public Medium {
public:
    explicit FileMedium(const std::string& path) : file_(open(path.c_str(), O_RDWR | O_BINARY)) {
        require(file_ >= 0);
        position_ = size_ = lseek(file_, 0, SEEK_END);
    }
    ~FileMedium() override { close(file_); }

    std::size_t size() const override { return size_; }
    void read(std::size_t at, Bytes buffer) override {
        prepare(at, buffer.size());
        require(::read(file_, buffer.data(), buffer.size()) == std::ssize(buffer));
    }
    void write(std::size_t at, ConstBytes data) override {
        prepare(at, data.size());
        require(::write(file_, data.data(), data.size()) == std::ssize(data));
    }

private:
    void prepare(std::size_t at, std::size_t count) {
        require(at + count <= size_);
        if (at != position_) require(lseek(file_, at, SEEK_SET) >= 0);
        position_ = at + count;
    }

    int file_;
    std::size_t size_;
    std::size_t position_;
};

}  // namespace

std::unique_ptr<Medium> Medium::inMemory(std::size_t bytes) {
    return std::make_unique<MemoryMedium>(bytes);
}

std::unique_ptr<Medium> Medium::inFile(const std::string& path) {
    return std::make_unique<FileMedium>(path);
}

}  // namespace support
