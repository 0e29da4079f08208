#pragma once

#include <optional>

#include "fs/v3/SuperblockPage.h"
#include "fs/v3/V3Pages.h"

namespace VTR {

// Reads and writes V3's two superblocks. Every write goes straight through to the flash, since
// their states are what a recovery goes by.
class V3Superblocks {
public:
    enum class Which { Current, Other };

    // A superblock is missing when no page of its device page is a sound one.
    struct Found {
        std::optional<PageNumber> a;
        std::optional<PageNumber> b;
        bool anyPageTorn = false;
    };

    // Nothing is known of a superblock that was torn.
    struct Stamp {
        RootState state;
        std::uint16_t sequence;
    };

    explicit V3Superblocks(V3Pages& pages) : pages_(pages) {}

    PageNumber pageOf(Which which) const;

    // These need no mounted partition. They fail only when the device does.
    Expected<Found> findSuperblocks();
    Expected<std::optional<Stamp>> readStamp(PageNumber page);

    Expected<bool> transactionOpen();

    // Nil when no chain is to be freed.
    Expected<Reference> readPendingEntry();

    // Descriptor and counters take the current superblock's header.
    Result loadCurrentHeader();

    // Gives a superblock a state, its sequence and the header in memory.
    Result writeSuperblock(RootState state, Which target);
    Result closeOtherSuperblock() { return writeSuperblock(RootState::Idle, Which::Other); }

    // Overwrites a superblock with its twin, which is all it needs to be readable. The other
    // superblock gets the header in memory; the current one keeps the twin's.
    Result transferSuperblock(RootState state, Which target);
    Result adoptOtherSuperblock();

    // Ok for an idle pair. One that cannot be read is rebuilt, and counts as TransactionOpen.
    Result verifySuperblocks();

private:
    // CheckFailed for a superblock that was torn while it was programmed.
    Expected<PageLease> readSuperblock(PageNumber place);
    bool fitsItsPlace(const SystemPage& superblock, PageNumber place) const;

    Expected<std::optional<PageNumber>> findSuperblockIn(PageNumber first, bool& torn);
    Expected<PageLease> readTwinAs(Which target);
    Result copySuperblock(Which target);
    Result verifySuperblock(Which which);

    V3Pages& pages_;
};

}  // namespace VTR
