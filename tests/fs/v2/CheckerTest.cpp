/*
 * Formats a partition in memory, damages it, and compares what the checker finds with what a mount
 * then returns. One test walks a table with a single damage per row; the other two change the
 * descriptor to show how the current root is chosen and what the check of the lists leaves out.
 * The page numbers fit only a freshly formatted partition of kPages pages and must change together
 * with that constant.
 */
#include <gtest/gtest.h>

#include "fs/ExpectedPages.h"
#include "fs/v2/CKPartitionCheckerV2.h"

namespace {

using namespace VTR;
using namespace expected;
using support::MemoryFileSystem;

// A fresh partition of 300 pages: root A is current, and each root has three tables.
constexpr unsigned kPages = 300;
constexpr unsigned kRootA = 299;
constexpr unsigned kRootB = 298;
// The tables of the two roots alternate downwards from page 297, so root A has the odd pages and
// root B the even ones.
constexpr unsigned kTablesA[] = {297, 295, 293};
constexpr unsigned kTablesB[] = {296, 294, 292};

// The low byte of this word is the type and the high byte the state: 0x0105 and 0x0205 are both of
// type 5, in different states.
constexpr unsigned kStateAndType = 0;
constexpr unsigned kSequence = 2;
constexpr unsigned kKind = 4;
constexpr unsigned kChecksum = 6;
// Entries are words of two bytes behind a header of eight. entry(127) is 262, the last word of a
// page of 264 bytes.
constexpr unsigned entry(unsigned index) {
    return 8 + 2 * index;
}

struct Damage {
    const char* what;
    unsigned page;
    unsigned offset;
    // Not used where offset is kChecksum, as the checksum is then spoiled and not set to a given
    // value.
    unsigned value;
    Finding finding;
    // Mounting is more lenient than checking. In the rows below it fails only where the first
    // table of root A, or entry 0 of that table, is lost; damage to the later tables or to root B
    // still mounts.
    Result mount;
};

constexpr Result kMounts = Result::Ok;
constexpr Result kDamaged = Result::Damaged;

// A root whose header makes no root for its place is taken for torn, and built again from its twin,
// which here holds all that it held.
// clang-format off
constexpr Damage kDamages[] = {
    {"root unreadable",      kRootA, kChecksum,     0,      Finding::RootUnreadable,      kMounts},
    {"root of another type", kRootA, kStateAndType, 0x0003, Finding::NotASystemPage,      kMounts},
    {"root of another kind", kRootA, kKind,         0,      Finding::NotASystemPage,      kMounts},
    {"root of odd sequence", kRootA, kSequence,     1,      Finding::WrongSequenceParity, kMounts},
    {"root is a data page",  kRootA, kStateAndType, 0x0004, Finding::NotASystemPage,      kMounts},
    {"root of a log's kind", kRootA, kKind,         76,     Finding::NotASystemPage,      kMounts},
    {"root of erased type",  kRootA, kStateAndType, 0x00FF, Finding::NotASystemPage,      kMounts},
    {"root of torn kind",    kRootA, kKind,         0xFF01, Finding::NotASystemPage,      kMounts},
    {"root of torn parity",  kRootA, kSequence,     0x00FF, Finding::WrongSequenceParity, kMounts},
    {"root open",            kRootA, kStateAndType, 0x0105, Finding::TransactionOpen,     kMounts},
    {"root committed",       kRootA, kStateAndType, 0x0205, Finding::CommitUnfinished,    kMounts},
    {"root in no state",     kRootA, kStateAndType, 0x7705, Finding::CommitUnfinished,    kMounts},

    {"table unreadable",      kTablesA[0], kChecksum,     0,      Finding::SystemAreaBroken, Result::CheckFailed},
    {"table of another type", kTablesA[0], kStateAndType, 0x0003, Finding::NotASystemPage,   kDamaged},
    {"table of another kind", kTablesA[2], kKind,         76,     Finding::NotASystemPage,   kMounts},
    {"table outside",         kRootA, entry(0),   kPages,      Finding::SystemAreaBroken, kDamaged},
    {"table is the root",     kRootA, entry(0),   kRootA,      Finding::NotASystemPage,   kDamaged},
    {"table named twice",     kRootA, entry(2),   kTablesA[1], Finding::SystemAreaBroken, kMounts},
    {"table behind a gap",    kRootA, entry(1),   0xFFFF,      Finding::SystemAreaBroken, kMounts},
    {"last table missing",    kRootA, entry(2),   0xFFFF,      Finding::FreeListBroken,   kMounts},
    {"spare entry used",      kRootA, entry(127), 5,           Finding::SystemAreaBroken, kMounts},

    {"page not mapped",      kTablesA[0], entry(0), 0xFFFF, Finding::DirectoryListBroken, kDamaged},
    {"page mapped outside",  kTablesA[1], entry(5), kPages, Finding::FreeListBroken,      kMounts},
    {"page mapped twice",    kTablesA[1], entry(5), 7,      Finding::FreeListBroken,      kMounts},
    {"page mapped on root",  kTablesA[0], entry(0), kRootB, Finding::DirectoryListBroken, kDamaged},

    {"other root unreadable",    kRootB,      kChecksum,     0,           Finding::OtherRootUnsound, kMounts},
    {"other root of same turn",  kRootB,      kSequence,     2,           Finding::OtherRootUnsound, kMounts},
    {"other root open",          kRootB,      kStateAndType, 0x0105,      Finding::OtherRootUnsound, kMounts},
    {"other root committed",     kRootB,      kStateAndType, 0x0205,      Finding::OtherRootUnsound, kMounts},
    {"other root state erased",  kRootB,      kStateAndType, 0xFF05,      Finding::OtherRootUnsound, kMounts},
    {"other root of map kind",   kRootB,      kKind,         0,           Finding::OtherRootUnsound, kMounts},
    {"other root of torn kind",  kRootB,      kKind,         0x00FF,      Finding::OtherRootUnsound, kMounts},
    {"other table unreadable",   kTablesB[1], kChecksum,     0,           Finding::OtherRootUnsound, kMounts},
    {"table in both copies",     kRootB,      entry(1),      kTablesA[1], Finding::OtherRootUnsound, kMounts},
    {"other last table missing", kRootB,      entry(2),      0xFFFF,      Finding::UnclaimedPage,    kMounts},
};
// clang-format on

TEST(V2Checker, DamageToRootsAndTablesGivesItsFindingAndNoMountIsFatal) {
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.what);
        // A new file system for each row keeps the damages from adding up.
        MemoryFileSystem fs(setupOf(kPages));
        ASSERT_EQ(fs.format(), Result::Ok);
        if (damage.offset == kChecksum) {
            fs.spoilChecksum(damage.page);
        } else {
            // The page's checksum must still match after this store, or a root with a wrong type,
            // kind or state would be reported as unreadable instead.
            storeWord(fs, damage.page, damage.offset, damage.value);
        }
        // The check has to come before the mount, which may build a torn root again and so remove
        // the damage.
        EXPECT_EQ(fs.check(), damage.finding);
        EXPECT_FALSE(fs.driver().getPartitionChecker().verify(fs.partition()));
        EXPECT_EQ(fs.mount(), damage.mount);
    }
}

TEST(V2Checker, TheCurrentRootIsTheOneOfTheSequencesParity) {
    MemoryFileSystem fs(setupOf(kPages));
    ASSERT_EQ(fs.format(), Result::Ok);
    // An odd sequence makes root B the current one, while the even one after formatting chose root
    // A. Only the descriptor changes, not the stored roots.
    fs.partition().descriptor()->sequence = 0xFFFF;
    EXPECT_EQ(fs.check(), Finding::Consistent);
    fs.spoilChecksum(kRootA);
    EXPECT_EQ(fs.check(), Finding::OtherRootUnsound);
    // With both roots unreadable, the current one is reported ahead of the other.
    fs.spoilChecksum(kRootB);
    EXPECT_EQ(fs.check(), Finding::RootUnreadable);
    EXPECT_EQ(fs.partition().lastError(), Result::CheckFailed);
}

TEST(V2Checker, TheListsAloneAreCheckedWithoutRootsAndLostPages) {
    MemoryFileSystem fs(setupOf(kPages));
    ASSERT_EQ(fs.format(), Result::Ok);
    CKPartitionCheckerV2 checker;
    CKPartitionDescriptor& descriptor = *fs.partition().descriptor();

    // The pages of the free list now belong to no list, which a check of the lists alone must not
    // report.
    descriptor.freeHead = descriptor.freeTail = kNil;
    storeWord(fs, kRootA, kStateAndType, 0x0105);
    fs.spoilChecksum(kRootB);
    EXPECT_EQ(checker.checkListsOnly(&fs.partition()), Finding::Consistent);

    // Each further damage is to a list that is reported before the last.
    const std::pair<Reference&, Finding> lists[] = {
        {descriptor.indexHead, Finding::IndexListBroken},
        {descriptor.dataHead, Finding::DataListBroken},
        {descriptor.directoryHead, Finding::DirectoryListBroken},
        {descriptor.freeHead, Finding::FreeListBroken}};
    // Nothing is repaired between the rounds, so the findings show the order of the check: free,
    // directory, data, index.
    for (const auto& [head, finding] : lists) {
        // The pair holds a reference, so this changes the descriptor itself, even though the pair
        // is const.
        head = makeAddress(9);
        EXPECT_EQ(checker.checkListsOnly(&fs.partition()), finding);
    }

    // All four lists are still broken here, so the type must be tested before them.
    descriptor.typeId = kFileSystemV1;
    EXPECT_EQ(checker.checkListsOnly(&fs.partition()), Finding::WrongFileSystem);
    EXPECT_EQ(checker.checkListsOnly(nullptr), Finding::NoPartition);
}

}  // namespace
