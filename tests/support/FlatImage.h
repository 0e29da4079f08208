#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestData.h"

// The stored pages of the FLAT format, put together byte by byte without the product's code.
namespace support::flat {

inline constexpr std::size_t kPageBytes = 1056;
inline constexpr std::size_t kPages = 8192;
inline constexpr std::uint16_t kHeaderCopyPage = 2;

struct Entry {
    std::string name;
    std::uint16_t firstPage;
    bool created = false;
    std::uint32_t size = 0;
};

// The ten entries that the first mount writes.
std::vector<Entry> meterEntries();

// Gives a page the CRC that suits its other bytes.
void seal(Bytes page);

// A body filled up with 0xFF, and a trailer.
ByteVector sealedPage(ConstBytes body, std::uint32_t sequence, std::uint16_t type);

// The meter's file system ends behind ring 7.
ByteVector headerPage(const std::string& name = "Meter", std::uint32_t copyPage = kHeaderCopyPage,
                      std::uint32_t lastRing = 7);
ByteVector directoryPage(const std::vector<Entry>& entries, std::uint32_t sequence);

// Up to 1024 bytes of payload, filled up with 0xFF.
ByteVector dataPage(ConstBytes payload, std::uint32_t sequence);

Bytes pageOf(Bytes memory, std::size_t number);
void putPage(Bytes memory, std::size_t number, ConstBytes page);

// Puts the header pair and an empty page 1 into a memory of 1056-byte pages.
void format(Bytes memory);

// An erased memory of the meter's size, formatted but never mounted.
ByteVector formattedImage();

}  // namespace support::flat
