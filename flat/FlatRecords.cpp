#include "FlatRecords.h"

#include <algorithm>

#include "FlatPageIo.h"
#include "FlatPageStore.h"
#include "FlatVolume.h"

namespace {

constexpr std::uint32_t kFirstRecordPage = 2048;
constexpr std::size_t kLargestRecord = 1047;

Expected<FlatPageAddress> recordAddress(std::uint16_t number, ConstBytes record) {
    CKPCErrorManager::require(record.size() <= kLargestRecord);
    const std::uint32_t page = kFirstRecordPage + number;
    // Headers may give the file system more rings than the meter's, and records stay out of them.
    if (page < flatVolumeEnd() || page >= flatOpenDevice().pageCount()) return Result::OutOfRange;
    return FlatPageAddress(page);
}

}  // namespace

Result flatWriteRecordPage(std::uint16_t number, ConstBytes record) {
    const auto address = recordAddress(number, record);
    if (!address) return address.error();
    // The headers may keep their second copy here, and storing over it would take the volume away.
    if (*address == flatHeaderCopy()) return Result::OutOfRange;
    FlatPageBuffer page;
    flatClearRecordPage(page);
    std::ranges::copy(record, page.begin());
    return flatStorePage(*address, page);
}

Result flatReadRecordPage(std::uint16_t number, Bytes record) {
    const auto address = recordAddress(number, record);
    if (!address) return address.error();
    FlatPageBuffer page;
    flatClearRecordPage(page);
    const Result read = flatReadPage(flatOpenDevice(), flatAddressValue(*address), page);
    std::copy_n(page.begin(), record.size(), record.begin());
    const bool isRecord = !failed(read) && FlatPageTrailer::type(page) == FlatPageType::Record;
    return isRecord ? Result::Ok : Result::MediumError;
}
