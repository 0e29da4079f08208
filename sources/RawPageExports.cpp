#include "ExportState.h"
#include "Exports.h"
#include "FlatHeader.h"
#include "FlatPageIo.h"

using namespace VKX;

namespace {

static_assert(PELLWICK_PAGE_BYTES == kFlatPageBytes);

template <typename Transfer>
Result transferRawPage(Transfer transfer, std::uint32_t page, std::uint8_t* buffer) {
    if (!exportState.device) return Result::NotFound;
    if (page >= exportState.device->pageCount()) return Result::OutOfRange;
    if (buffer == nullptr) return Result::InvalidArgument;
    return transfer(*exportState.device, page, FlatPageBytes(buffer, kFlatPageBytes));
}

}  // namespace

std::int32_t PELLWICK_CALL pellwickDiskInfo(std::int32_t /*ignored*/, std::uint32_t* pageCount,
                                            std::uint32_t* pageSize) {
    if (!exportState.device) return toCode(Result::NotOpen);
    if (!allPresent(pageCount, pageSize)) return toCode(Result::InvalidArgument);
    *pageCount = exportState.device->pageCount();
    *pageSize = exportState.device->pageSize();
    return toCode(Result::Ok);
}

std::int32_t PELLWICK_CALL pellwickFirstRawPageNumber(std::int32_t /*ignored*/,
                                                      std::uint32_t* first) {
    if (!exportState.fileSystemPresent) return toCode(Result::NotFound);
    if (first == nullptr) return toCode(Result::InvalidArgument);
    const auto header = flatReadHeaderPair();
    if (!header) return toCode(Result::NotFound);
    *first = flatFirstRawPage(*header);
    return toCode(Result::Ok);
}

std::int32_t PELLWICK_CALL pellwickReadRawPage(std::int32_t /*ignored*/, std::uint32_t page,
                                               std::uint8_t* buffer) {
    return toCode(transferRawPage(flatReadPage, page, buffer));
}

std::int32_t PELLWICK_CALL pellwickWriteRawPage(std::int32_t /*ignored*/, std::uint32_t page,
                                                std::uint8_t* buffer) {
    if (exportState.fileSystemPresent) return toCode(Result::AccessDenied);
    return toCode(transferRawPage(flatWritePage, page, buffer));
}
