#include "Crc16.h"

#include <array>
#include <utility>

namespace {

using Table = std::array<std::uint16_t, 256>;

constexpr std::uint16_t kModbusPolynomial = 0xA001;
constexpr std::uint16_t kCcittPolynomial = 0x1021;
constexpr int kBitsPerByte = 8;

// Every FLAT page passes through the Modbus CRC several times, so it takes this many bytes at once.
constexpr std::size_t kStride = 16;

constexpr std::uint16_t exchangeBytes(std::uint16_t value) {
    return static_cast<std::uint16_t>(value << 8 | value >> 8);
}

constexpr std::uint16_t shiftModbusByte(std::uint16_t crc) {
    for (int bit = 0; bit < kBitsPerByte; ++bit) {
        crc = (crc >> 1) ^ ((crc & 1) != 0 ? kModbusPolynomial : 0);
    }
    return crc;
}

constexpr std::uint16_t shiftCcittByte(std::uint16_t crc) {
    for (int bit = 0; bit < kBitsPerByte; ++bit) {
        crc = (crc << 1) ^ ((crc & 0x8000) != 0 ? kCcittPolynomial : 0);
    }
    return crc;
}

// Table n tells what a byte adds to the CRC when n more bytes follow it.
constexpr auto kModbusTables = [] {
    std::array<Table, kStride> tables{};
    for (std::size_t byte = 0; byte < Table().size(); ++byte) {
        auto crc = static_cast<std::uint16_t>(byte);
        for (Table& table : tables) table[byte] = crc = shiftModbusByte(crc);
    }
    return tables;
}();

constexpr Table kCcittTable = [] {
    Table table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) table[byte] = shiftCcittByte(byte << 8);
    return table;
}();

// The register overlaps the first two bytes of a stride; `Rest` numbers the others.
template <std::size_t... Rest>
std::uint16_t addModbusStride(std::uint16_t crc, const std::uint8_t* bytes,
                              std::index_sequence<Rest...> /*rest*/) {
    return (kModbusTables[kStride - 3 - Rest][bytes[2 + Rest]] ^ ...) ^
           kModbusTables[kStride - 1][bytes[0] ^ (crc & 0xFF)] ^
           kModbusTables[kStride - 2][bytes[1] ^ (crc >> 8)];
}

}  // namespace

std::uint16_t crc16Modbus(ConstBytes data, std::uint16_t init) {
    std::uint16_t crc = exchangeBytes(init);
    for (; data.size() >= kStride; data = data.subspan(kStride)) {
        crc = addModbusStride(crc, data.data(), std::make_index_sequence<kStride - 2>());
    }
    for (const std::uint8_t byte : data) crc = (crc >> 8) ^ kModbusTables[0][(crc ^ byte) & 0xFF];
    return exchangeBytes(crc);
}

std::uint16_t crc16Ccitt(ConstBytes data, std::uint16_t init) {
    std::uint16_t crc = init;
    for (const std::uint8_t byte : data) crc = (crc << 8) ^ kCcittTable[(crc >> 8) ^ byte];
    return crc;
}

std::uint16_t crc16CcittBitwise(ConstBytes data) {
    std::uint16_t crc = kCcittInit;
    for (const std::uint8_t byte : data) crc = shiftCcittByte(crc ^ (byte << 8));
    return crc;
}
