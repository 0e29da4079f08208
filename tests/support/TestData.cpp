#include "support/TestData.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

std::ostream& operator<<(std::ostream& out, Result result) {
    return out << "code " << static_cast<int>(result);
}

namespace support {

ByteVector randomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    ByteVector bytes(count);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

ByteVector copyOf(ConstBytes bytes) {
    return {bytes.begin(), bytes.end()};
}

std::uint16_t referenceModbus(ConstBytes data) {
    unsigned crc = 0xFFFF;
    for (const std::uint8_t byte : data) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool feedback = ((crc ^ (byte >> bit)) & 1) != 0;
            crc = (crc >> 1) ^ (feedback ? 0xA001 : 0);
        }
    }
    return static_cast<std::uint16_t>(crc);
}

std::uint16_t referenceXmodem(ConstBytes data) {
    unsigned crc = 0;
    for (const std::uint8_t byte : data) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool feedback = (((crc >> 15) ^ (byte >> bit)) & 1) != 0;
            crc = (crc << 1) ^ (feedback ? 0x1021 : 0);
        }
    }
    return static_cast<std::uint16_t>(crc);
}

TemporaryFile::TemporaryFile(ConstBytes content) {
    static int filesMade = 0;
    const std::string name =
        "pellwick-" + std::to_string(getpid()) + "-" + std::to_string(++filesMade);
    path_ = (std::filesystem::temp_directory_path() / name).string();
    write(content);
}

TemporaryFile::~TemporaryFile() {
    std::remove(path_.c_str());
}

ByteVector TemporaryFile::read() const {
    ByteVector content(std::filesystem::file_size(path_));
    std::ifstream file(path_, std::ios::binary);
    file.read(reinterpret_cast<char*>(content.data()), std::ssize(content));
    CKPCErrorManager::require(file.good());
    return content;
}

void TemporaryFile::write(ConstBytes content) const {
    std::ofstream file(path_, std::ios::binary);
    file.write(reinterpret_cast<const char*>(content.data()), std::ssize(content));
    CKPCErrorManager::require(file.flush().good());
}

}  // namespace support
