#pragma once

#include <optional>

#include "fs/SystemPage.h"
#include "fs/v2/CKAddressPairList.h"

namespace VTR {

// The index of a V2 transaction's log of freed pages: where each log page lies, and how many
// entries have been written.
class CKFileSystemDataFlashV2ModifiedBlocksList {
public:
    struct LogPage {
        PageNumber physical;
        PageNumber logical;
    };

    // With room for an entry for each of the partition's logical pages.
    explicit CKFileSystemDataFlashV2ModifiedBlocksList(std::uint16_t dataPages);

    std::uint16_t capacity() const { return capacity_; }
    std::uint16_t lastLogPage() const { return lastLogPage_; }
    bool isEmpty() const { return lastLogPage_ == kNone || logPages_.isEmpty(); }

    // Both restart the counts; only clear() forgets the log pages.
    void reset();
    void clear();

    // An index at or beyond the capacity is a fatal error. False when the page is recorded already.
    std::optional<LogPage> getLogPage(std::uint16_t index);
    [[nodiscard]] bool addLogPage(std::uint16_t index, LogPage page);

    // The log page and the slot of the entry being appended, or else of the last one.
    std::uint16_t entryPageIndex() const { return entryNumber() / SystemPage::kEntries; }
    unsigned entrySlot() const { return entryNumber() % SystemPage::kEntries; }

    void beginAppending() { appending_ = true; }
    void endAppending(bool written);

private:
    static constexpr std::uint16_t kNone = 0xFFFF;

    CKAddressPair& logPageSlot(std::uint16_t index);
    std::uint16_t entryNumber() const { return entryCount_ + (appending_ ? 1 : 0); }

    std::uint16_t capacity_;
    std::uint16_t lastLogPage_ = kNone;
    // The number of the last entry, so that the first one wraps to 0.
    std::uint16_t entryCount_ = kNone;
    bool appending_ = false;
    CKAddressPairList logPages_;
};

}  // namespace VTR
