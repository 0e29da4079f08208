#include "FlatPageIo.h"

#include <cstring>

namespace {

constexpr int kWriteAttempts = 9;
constexpr int kReadBacksPerWrite = 9;

Result readSealed(VTR::IKDataStorage& device, std::uint16_t page, std::uint16_t offset,
                  Bytes bytes) {
    RETURN_IF_FAILED(flatReadPart(device, page, offset, bytes));
    return flatIsSealed(bytes, device.fixedChecksumValue()) ? Result::Ok : Result::CheckFailed;
}

// Compares the bytes, since equal CRCs would now and then let a lost write pass.
bool readsBack(VTR::IKDataStorage& device, std::uint16_t page, ConstFlatPageBytes written,
               bool& metAnotherPage) {
    FlatPageBuffer found;
    for (int readBack = 0; readBack < kReadBacksPerWrite; ++readBack) {
        if (failed(flatReadPart(device, page, 0, found))) continue;
        if (std::memcmp(found.data(), written.data(), found.size()) == 0) return true;
        if (flatIsSealed(found, device.fixedChecksumValue())) metAnotherPage = true;
    }
    return false;
}

}  // namespace

Result flatWritePage(VTR::IKDataStorage& device, std::uint16_t page, FlatPageBytes buffer) {
    flatSeal(buffer);
    return device.writePage(page, 0, buffer) ? Result::Ok : Result::MediumError;
}

Result flatReadPage(VTR::IKDataStorage& device, std::uint16_t page, FlatPageBytes buffer) {
    return readSealed(device, page, 0, buffer);
}

Result flatWritePageVerified(VTR::IKDataStorage& device, std::uint16_t page, FlatPageBytes buffer) {
    bool written = false;
    bool metAnotherPage = false;
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (failed(flatWritePage(device, page, buffer))) continue;
        written = true;
        if (readsBack(device, page, buffer, metAnotherPage)) return Result::Ok;
    }
    flatDiagnosticText = metAnotherPage ? "E99" : written ? "D99" : "D90";
    return Result::MediumError;
}

Result flatReadPageRetry(VTR::IKDataStorage& device, std::uint16_t page, FlatPageBytes buffer) {
    return flatRetryRead([&] { return flatReadPage(device, page, buffer); });
}

Result flatReadPart(VTR::IKDataStorage& device, std::uint16_t page, std::uint16_t offset,
                    Bytes part) {
    CKPCErrorManager::require(page < device.pageCount());
    return device.readPage(page, offset, part) ? Result::Ok : Result::MediumError;
}

Result flatReadPartChecked(VTR::IKDataStorage& device, std::uint16_t page, std::uint16_t offset,
                           Bytes part) {
    return flatRetryRead([&] { return readSealed(device, page, offset, part); });
}
