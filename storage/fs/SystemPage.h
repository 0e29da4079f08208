#pragma once

#include "disk/PageFormat.h"

namespace VTR {

enum class SystemKind : std::uint16_t {
    Map = 0,
    // A root of V2, a superblock of V3.
    Root = 1,
    FreedPagesLog = 76,
};

// How far the transaction on a root or superblock has come.
enum class RootState : std::uint8_t { Idle = 0, Open = 1, Committed = 2, MapCopied = 128 };

// A page of V2's or V3's own bookkeeping: a kind, a sequence number and 128 entries of 16 bits.
class SystemPage {
public:
    static constexpr unsigned kEntries = kPageDataBytes / sizeof(std::uint16_t);
    static constexpr std::uint16_t kNoPage = 0xFFFF;

    explicit SystemPage(PageBytes page) : page_(page) {}

    // Makes an idle page without entries.
    void init(SystemKind kind, std::uint16_t sequence) {
        initPage(page_, PageType::System);
        header().setKind(static_cast<std::uint16_t>(kind));
        header().setSequence(sequence);
    }

    bool is(SystemKind kind) const {
        return header().type() == PageType::System &&
               header().kind() == static_cast<std::uint16_t>(kind);
    }

    RootState state() const { return static_cast<RootState>(header().state()); }
    void setState(RootState state) { header().setState(static_cast<std::uint8_t>(state)); }
    std::uint16_t sequence() const { return header().sequence(); }
    void setSequence(std::uint16_t sequence) { header().setSequence(sequence); }

    std::uint16_t tableEntry(unsigned index) const { return loadBig16(page_, offsetOf(index)); }
    void setTableEntry(unsigned index, std::uint16_t value) {
        storeBig16(page_, offsetOf(index), value);
    }

    // For the entries from `first` up to, but without, `end`.
    bool hasNoEntries(unsigned first, unsigned end) const {
        while (first < end && tableEntry(first) == kNoPage) ++first;
        return first >= end;
    }
    void clearEntries(unsigned first, unsigned end) {
        for (; first < end; ++first) setTableEntry(first, kNoPage);
    }

protected:
    PageBytes page() const { return page_; }

private:
    PageHeader header() const { return PageHeader(page_); }

    static std::size_t offsetOf(unsigned index) {
        CKPCErrorManager::require(index < kEntries);
        return kPageHeaderBytes + index * sizeof(std::uint16_t);
    }

    PageBytes page_;
};

// The map pages of one copy, when two copies share so many pages with what they map.
constexpr unsigned mapPagesFor(int pages) {
    constexpr int kEntries = SystemPage::kEntries;
    const int mapped = pages - 2 * (pages / kEntries + 1);
    return mapped / kEntries + 1;
}

// Which map page holds a logical page, and which of its entries.
constexpr unsigned mapIndexOf(PageNumber logical) {
    return logical / SystemPage::kEntries;
}
constexpr unsigned mapEntryOf(PageNumber logical) {
    return logical % SystemPage::kEntries;
}

}  // namespace VTR
