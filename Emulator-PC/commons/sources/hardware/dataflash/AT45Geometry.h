#pragma once

#include <array>
#include <cstdint>

namespace VHQ {

// A page is one, two or four units.
inline constexpr std::uint16_t kUnitBytes = 264;
inline constexpr std::uint16_t kLargestPageBytes = 4 * kUnitBytes;

// What every byte of an erased page reads as.
inline constexpr std::uint8_t kErasedByte = 0xFF;

// The organisation of one AT45 memory. Its "sectors" are the chip's erase sectors.
struct AT45Geometry {
    std::uint16_t pageSize;
    std::uint16_t pageCount;
    std::uint16_t pagesPerBlock;
    std::uint16_t pagesInSector0;
    std::uint16_t pagesInSector1;
    std::uint16_t pagesInSector2;
    std::uint16_t pagesPerLaterSector;
    std::uint16_t byteAddressBits;
    std::uint16_t pageAddressBits;
    std::uint16_t reserved;

    constexpr std::uint32_t memoryBytes() const { return std::uint32_t{pageSize} * pageCount; }
};

inline constexpr AT45Geometry kAT45DB041{264, 2048, 8, 8, 248, 256, 512, 0x0809, 0x030B, 0};
inline constexpr AT45Geometry kAT45DB081{264, 4096, 8, 8, 248, 256, 512, 0x0809, 0x040C, 0};
inline constexpr AT45Geometry kAT45DB161{528, 4096, 8, 8, 248, 256, 256, 0x090A, 0x040C, 0};
inline constexpr AT45Geometry kAT45DB321{528, 8192, 8, 8, 504, 512, 512, 0x090A, 0x060D, 0};
inline constexpr AT45Geometry kAT45DB642{1056, 8192, 8, 8, 248, 256, 256, 0x0A0B, 0x050D, 0};

inline constexpr std::array kAT45Geometries{kAT45DB041, kAT45DB081, kAT45DB161, kAT45DB321,
                                            kAT45DB642};

}  // namespace VHQ
