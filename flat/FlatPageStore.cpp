#include "FlatPageStore.h"

#include <limits>

#include "FlatPageIo.h"

namespace {

Result expectType(ConstFlatPageBytes page, FlatPageType type) {
    return FlatPageTrailer::type(page) == type ? Result::Ok : Result::Damaged;
}

Result readPageOfType(FlatPageAddress address, FlatPageBytes page, FlatPageType type) {
    RETURN_IF_FAILED(flatReadPage(flatOpenDevice(), flatAddressValue(address), page));
    return expectType(page, type);
}

// No memory lasts for 2^32 writes, so only a damaged directory leads to the last sequence. What
// was stored after a wrap would look older than that directory and be lost at the next mount.
Result takeNextSequence(FlatPageBytes page) {
    if (flatWriteSequence == std::numeric_limits<std::uint32_t>::max()) return Result::Damaged;
    FlatPageTrailer::setSequence(page, ++flatWriteSequence);
    return Result::Ok;
}

}  // namespace

VTR::IKDataStorage& flatOpenDevice() {
    CKPCErrorManager::require(flatDevice != nullptr);
    return *flatDevice;
}

Result flatReadHeaderPage(FlatPageAddress address, FlatPageBytes page) {
    return readPageOfType(address, page, FlatPageType::Header);
}

Result flatReadDirectoryPage(FlatPageAddress address, FlatPageBytes page) {
    return readPageOfType(address, page, FlatPageType::Directory);
}

Result flatLoadDirectoryPage(FlatPageAddress address, FlatPageBytes page) {
    RETURN_IF_FAILED(flatReadPageRetry(flatOpenDevice(), flatAddressValue(address), page));
    return expectType(page, FlatPageType::Directory);
}

Result flatLoadDataPage(FlatPageAddress address, FlatPageBytes page) {
    RETURN_IF_FAILED(flatReadPageRetry(flatOpenDevice(), flatAddressValue(address), page));
    flatDataPageFromFlash(page);
    return Result::Ok;
}

Result flatStorePage(FlatPageAddress address, FlatPageBytes page) {
    RETURN_IF_FAILED(takeNextSequence(page));
    return flatWritePageVerified(flatOpenDevice(), flatAddressValue(address), page);
}

Result flatStoreDirectoryPage(FlatPageAddress address, FlatPageBytes page) {
    CKPCErrorManager::require(FlatPageTrailer::type(page) == FlatPageType::Directory);
    return flatStorePage(address, page);
}

Result flatStoreDataPage(FlatPageAddress address, FlatPageBytes page) {
    RETURN_IF_FAILED(takeNextSequence(page));
    flatDataPageToFlash(page);
    return flatWritePageVerified(flatOpenDevice(), flatAddressValue(address), page);
}
