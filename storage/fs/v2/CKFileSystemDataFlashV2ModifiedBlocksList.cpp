/*
 * Keeps the place of each log page and the number of the last entry written. beginAppending()
 * raises the entry number by one, and endAppending() keeps the raise only if the write succeeded.
 */
#include "fs/v2/CKFileSystemDataFlashV2ModifiedBlocksList.h"

namespace VTR {

using LogIndex = CKFileSystemDataFlashV2ModifiedBlocksList;

LogIndex::CKFileSystemDataFlashV2ModifiedBlocksList(std::uint16_t dataPages)
    : capacity_(dataPages / SystemPage::kEntries + 1) {
    CKPCErrorManager::require(dataPages > 0);
}

void LogIndex::reset() {
    lastLogPage_ = entryCount_ = kNone;
    appending_ = false;
}

void LogIndex::clear() {
    logPages_.clear();
    reset();
}

CKAddressPair& LogIndex::logPageSlot(std::uint16_t index) {
    CKPCErrorManager::require(index < capacity_);
    return logPages_.pairAt(index);
}

std::optional<LogIndex::LogPage> LogIndex::getLogPage(std::uint16_t index) {
    const CKAddressPair& pair = logPageSlot(index);
    if (pair.first == CKAddressPair::kEmpty) return std::nullopt;
    return LogPage{pair.first, pair.second};
}

bool LogIndex::addLogPage(std::uint16_t index, LogPage page) {
    if (getLogPage(index)) return false;
    logPageSlot(index) = {page.physical, page.logical};
    lastLogPage_ = index;
    return true;
}

void LogIndex::endAppending(bool written) {
    // Has to come before appending_ is cleared, as entryNumber() adds one only while it is set:
    // the first entry takes 0xFFFF to 0. After a failed write the next append uses the same slot
    // again.
    if (written) entryCount_ = entryNumber();
    appending_ = false;
}

}  // namespace VTR
