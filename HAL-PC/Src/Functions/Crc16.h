#pragma once

#include <cstdint>

#include "ByteOrder.h"

// The values at which every stored format starts the two CRCs.
inline constexpr std::uint16_t kModbusInit = 0xFFFF;
inline constexpr std::uint16_t kCcittInit = 0;

// CRC-16/MODBUS with its two bytes exchanged, in `init` as in the result.
std::uint16_t crc16Modbus(ConstBytes data, std::uint16_t init);

// Polynomial 0x1021, most significant bit first. From 0 this is CRC-16/XMODEM.
std::uint16_t crc16Ccitt(ConstBytes data, std::uint16_t init);

// crc16Ccitt from 0, without a table.
std::uint16_t crc16CcittBitwise(ConstBytes data);
