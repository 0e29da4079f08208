#pragma once

#include <optional>

#include "fs/PartitionPages.h"

namespace VTR {

// The sizes of a V2 partition, in its 264-byte pages. Two roots and two copies of the mapping
// tables leave the rest to the logical pages. Commits move them all, so only a format knows places.
class V2Layout {
public:
    // A root names its tables in these first entries.
    static constexpr unsigned kMaxTables = 64;

    // Nothing for a size that V2 cannot have.
    static std::optional<V2Layout> of(unsigned pages);

    // Per copy.
    unsigned tables() const { return tables_; }
    unsigned systemAreaSize() const { return 2 * (tables_ + 1); }
    PageNumber logicalPages() const { return pages_ - systemAreaSize(); }

    // False for the sizes at which the tables fall one entry short.
    bool mapsEveryPage() const { return logicalPages() <= tables_ * SystemPage::kEntries; }

    // Where a format puts things. Copy 0 is that of root A.
    PageNumber rootPlace(unsigned copy) const { return pages_ - 1 - copy; }
    PageNumber tablePlace(unsigned table, unsigned copy) const {
        return rootPlace(copy) - 2 * (table + 1);
    }

private:
    explicit V2Layout(unsigned pages);

    unsigned pages_;
    unsigned tables_;
};

}  // namespace VTR
