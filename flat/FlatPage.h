#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "AT45Geometry.h"
#include "ByteOrder.h"

// The page of the FLAT file system. Every field of more than one byte is little-endian.

inline constexpr std::size_t kFlatPageBytes = VHQ::kLargestPageBytes;
inline constexpr std::size_t kFlatBodyBytes = 1048;

// A page, and each quarter of a data page, ends with the CRC of what comes before.
inline constexpr std::size_t kFlatCrcBytes = 2;

using FlatPageBuffer = std::array<std::uint8_t, kFlatPageBytes>;
using FlatPageBytes = std::span<std::uint8_t, kFlatPageBytes>;
using ConstFlatPageBytes = std::span<const std::uint8_t, kFlatPageBytes>;

enum class FlatPageType : std::uint16_t {
    Header = 0xF000,
    Record = 0xF001,
    Directory = 0xF100,
    DataInMemory = 0xF101,
    DataStored = 0xF102,
};

// The eight bytes behind the body of every page: sequence, type and CRC.
class FlatPageTrailer {
public:
    static std::uint32_t sequence(ConstFlatPageBytes page) { return loadLittle32(page, kSequence); }
    static void setSequence(FlatPageBytes page, std::uint32_t sequence) {
        storeLittle32(page, kSequence, sequence);
    }

    static FlatPageType type(ConstFlatPageBytes page) {
        return FlatPageType{loadLittle16(page, kType)};
    }
    static void setType(FlatPageBytes page, FlatPageType type) {
        storeLittle16(page, kType, static_cast<std::uint16_t>(type));
    }

private:
    static constexpr std::size_t kSequence = kFlatBodyBytes;
    static constexpr std::size_t kType = 1052;
};

// The geometry of a data page. In memory its payload is contiguous. On the device it is spread
// over four quarters, each with a CRC of its own, so that a short read moves one unit only.
struct FlatDataPage {
    static constexpr std::uint32_t kQuarters = 4;
    static constexpr std::uint32_t kQuarterPayloadBytes = 256;
    static constexpr std::uint32_t kPayloadBytes = kQuarters * kQuarterPayloadBytes;
    static constexpr std::uint32_t kCheckedQuarterBytes = kQuarterPayloadBytes + kFlatCrcBytes;

    static constexpr std::uint16_t quarterOffset(std::uint32_t quarter) {
        return quarter * VHQ::kUnitBytes;
    }
};

// Ends `bytes` with the CRC of the others.
void flatSeal(Bytes bytes);

// Whether `bytes` end with the CRC of the others, or with the value that stands in for any CRC.
bool flatIsSealed(ConstBytes bytes, std::uint16_t fixedChecksum);

bool flatIsErased(ConstFlatPageBytes page);

// Erased pages, the last four with their type set.
void flatClearPage(FlatPageBytes page);
void flatClearDataPage(FlatPageBytes page);
void flatClearStoredDataPage(FlatPageBytes page);
void flatClearDirectoryPage(FlatPageBytes page);
void flatClearRecordPage(FlatPageBytes page);

// Turn a data page from one form into the other, in place. Neither touches the page's own CRC.
void flatDataPageToFlash(FlatPageBytes page);
void flatDataPageFromFlash(FlatPageBytes page);
