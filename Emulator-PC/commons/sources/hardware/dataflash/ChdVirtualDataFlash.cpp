#include "ChdVirtualDataFlash.h"

#include <algorithm>
#include <utility>

namespace VHQ {

ChdVirtualDataFlash::ChdVirtualDataFlash(const char* path) {
    CKPCErrorManager::require(path != nullptr);
    path_ = path;
    ChdVirtualDataFlash::detectGeometry();
}

std::uint32_t ChdVirtualDataFlash::deviceSize() {
    const StdioFile file(std::fopen(path_.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return 0;
    const long length = std::ftell(file.get());
    return std::in_range<std::uint32_t>(length) ? length : 0;
}

bool ChdVirtualDataFlash::open() {
    if (!hasGeometry() || file_) return false;
    file_.reset(std::fopen(path_.c_str(), "rb+"));
    if (!file_) return false;
    // In a buffer, the bytes of a write that failed could still reach the file later.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    return true;
}

bool ChdVirtualDataFlash::close() {
    return closeFile(file_);
}

bool ChdVirtualDataFlash::readPage(std::uint16_t page, std::uint16_t offset, Bytes buffer) {
    CKPCErrorManager::require(buffer.data() != nullptr);
    waitReady();
    if (!canReach(page) || buffer.size() > pageSize()) return false;
    if (!readAt(page, offset % pageSize(), buffer) || std::fflush(file_.get()) != 0) return false;
    setTransferDone();
    onTransfer(&transfer());
    return true;
}

bool ChdVirtualDataFlash::writePage(std::uint16_t page, std::uint16_t offset, ConstBytes data) {
    CKPCErrorManager::require(data.data() != nullptr);
    waitReady();
    if (!canReach(page) || offset + data.size() > pageSize()) return false;
    std::ranges::copy(data, pageBuffer().begin() + offset);
    if (!programPage(page, pageBuffer())) return false;
    onTransfer(&transfer());
    return true;
}

bool ChdVirtualDataFlash::fetchPage(std::uint16_t page, Bytes content) {
    CKPCErrorManager::require(canReach(page));
    return readAt(page, 0, content);
}

bool ChdVirtualDataFlash::programPage(std::uint16_t page, ConstBytes content) {
    CKPCErrorManager::require(canReach(page));
    return seekTo(page, 0) &&
           std::fwrite(content.data(), 1, content.size(), file_.get()) == content.size() &&
           std::fflush(file_.get()) == 0;
}

bool ChdVirtualDataFlash::readAt(std::uint16_t page, std::uint16_t offset, Bytes buffer) {
    return seekTo(page, offset) &&
           std::fread(buffer.data(), 1, buffer.size(), file_.get()) == buffer.size();
}

bool ChdVirtualDataFlash::seekTo(std::uint16_t page, std::uint16_t offset) {
    std::clearerr(file_.get());
    return std::fseek(file_.get(), long{page} * pageSize() + offset, SEEK_SET) == 0;
}

}  // namespace VHQ
