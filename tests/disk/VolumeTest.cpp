/*
 * Exercises the disk layer from the directory nodes that count opens, through partitions that
 * format, mount and close, up to whole disks leaving with unwritten sectors. The Volume tests
 * share a fixture with disk 'A', its partition and a driver whose answer the test chooses, while
 * the PartitionFormat and DiskUnmount tests build their own disks to cover several versions.
 * Faults are set on the flash, mostly with failWhen() or failPrograms(), and last until they are
 * lifted, so the order of failing, checking and repairing matters. Many checks read the flash
 * itself or mount again, because the state in memory may differ from what was stored.
 */
#include "OneFileDriver.h"
#include "fs/IKPartitionChecker.h"
#include "support/MemoryFileSystem.h"

namespace disk_testing {
namespace {

TEST(DirectoryNode, LetsInOneWriterOrManyReadersAndAnyProbe) {
    constexpr auto kExclusive = NodeMode::Exclusive;
    constexpr auto kShared = NodeMode::Shared;
    const struct {
        NodeMode first, second;
        // Lets the second open pass whatever mode the node holds, and leaves that mode alone: a
        // shared open on an exclusive node gives count 2 and mode Exclusive.
        bool keepMode;
        Result expected;
    } cases[] = {{kShared, kShared, false, Result::Ok},
                 {kShared, kExclusive, false, Result::Busy},
                 {kExclusive, kShared, false, Result::Busy},
                 {kExclusive, kExclusive, false, Result::Busy},
                 {kExclusive, kShared, true, Result::Ok},
                 {kShared, NodeMode::None, false, Result::InvalidArgument}};
    for (const auto& test : cases) {
        CKDirectoryNode node;
        ASSERT_OK(node.open(test.first, false));
        EXPECT_EQ(node.open(test.second, test.keepMode), test.expected);
        // A refused open must not leave a count behind, or the node would stay busy after its one
        // real user closes it.
        EXPECT_EQ(node.openCount(), failed(test.expected) ? 1 : 2);
        EXPECT_EQ(node.openMode(), test.first);
        node.close();
        // In the refused cases this close is one more than the opens. The count must stop at zero,
        // since the exclusive open below needs a node that nobody holds.
        node.close();
        EXPECT_OK(node.open(kExclusive, false));
    }
}

TEST(DirectoryNode, AChainOpensWhollyOrNotAtAll) {
    const auto root = OneFileDriver::nodeNamed("root");
    CKDirectoryNode& middle = CKPartition::linkNode(*root, OneFileDriver::nodeNamed("middle"));
    CKDirectoryNode& leaf = CKPartition::linkNode(middle, OneFileDriver::nodeNamed("leaf"));
    // An open count ends at 255, so 254 opens leave the root room for exactly one more chain.
    for (int count = 0; count < 254; ++count) ASSERT_OK(root->open(NodeMode::Shared, false));

    CKPartition partition(nullptr, nullptr);
    EXPECT_OK(partition.openNodeChain(leaf, NodeMode::Shared, true));
    // The second chain would take the root to 256. Whatever the attempt had opened on the leaf and
    // the middle node is given back, so the sum stays 1 + 1 + 255 = 257.
    EXPECT_EQ(partition.openNodeChain(leaf, NodeMode::Shared, true), Result::OutOfRange);
    EXPECT_EQ(leaf.openCount() + middle.openCount() + root->openCount(), 1 + 1 + 255);
    partition.closeNodeChain(leaf);
    EXPECT_EQ(leaf.openCount() + middle.openCount() + root->openCount(), 254);
}

TEST(DirectoryNode, ChildrenAreFoundByTheirWholeName) {
    const auto root = OneFileDriver::nodeNamed("root");
    // "abcd" is linked ahead of "abc", so a search that compared just the length of the wanted
    // name would stop at the wrong child. The 16-character name checks the same at the long end,
    // where a 17th character must make the search miss.
    for (const char* name : {"abcd", "abc", "0123456789abcdef"}) {
        CKPartition::linkNode(*root, OneFileDriver::nodeNamed(name));
    }
    EXPECT_EQ(CKPartition::findChildNode(*root, "abc"), root->children()[1].get());
    EXPECT_EQ(CKPartition::findChildNode(*root, "0123456789abcdef"), root->children()[2].get());
    EXPECT_EQ(CKPartition::findChildNode(*root, "0123456789abcdefg"), nullptr);
    EXPECT_TRUE(CKPartition::unlinkNode(*root->children()[1]));
    EXPECT_EQ(CKPartition::findChildNode(*root, "abc"), nullptr);
    // The root was never linked under a parent, so there is nothing to take it out of.
    EXPECT_FALSE(CKPartition::unlinkNode(*root));
}

using Volume = OneFileVolume;

TEST_F(Volume, APartitionKnowsItsPlaceAndSize) {
    partition().descriptor()->flags |= 1 << 4;
    // 19 is 2 * 8 + 3: the two full groups count 264 bytes each and the three left over 64 each,
    // so 528 + 192 = 720 bytes are in use.
    partition().descriptor()->usedEighths = 19;
    EXPECT_EQ(partition().firstPage(), 40);
    EXPECT_EQ(partition().getPageCount(), 40);
    EXPECT_EQ(partition().usedBytes(), 2 * 264 + 3 * 64);
    EXPECT_EQ(disk.partitionsEnd(), 120);
}

TEST_F(Volume, APartitionMountsAsFarAsItsFlagsAndItsDriverAllow) {
    const struct {
        std::uint16_t flags;
        std::uint8_t mode;
        // What the driver answers, what openPartition() makes of it, and what a write check says
        // afterwards: Ok on a writable mount, NotWritable on a read-only one, NotFound when
        // nothing is mounted.
        Result driver, mount, writeAccess;
    } cases[] = {
        {0x0E, kForWriting, Result::Ok, Result::Ok, Result::Ok},
        {0x0E, 0, Result::Ok, Result::Ok, Result::NotWritable},
        {0x0A, 0, Result::Ok, Result::NotFound, Result::NotFound},
        {0x06, kForWriting, Result::Ok, Result::Damaged, Result::NotFound},
        {0x06, 0, Result::Ok, Result::Ok, Result::NotWritable},
        {0x0C, kForWriting, Result::Ok, Result::NotWritable, Result::NotFound},
        {0x0E, kForWriting, Result::CommitPending, Result::CommitPending, Result::NotFound},
        {0x0E, 0, Result::Damaged, Result::Damaged, Result::NotFound},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        // Set afresh for each case, because a mount that ends in Damaged changes the flags in the
        // descriptor.
        partition().descriptor()->flags = test.flags;
        driver.answer = test.driver;
        EXPECT_EQ(dos().openPartition(kKey, test.mode), test.mount);
        EXPECT_EQ(partition().checkAccess(OpenMode::Write), test.writeAccess);
        // Damaged clears 0x08 and nothing else: the last case goes in with 0x0E and comes out with
        // 0x06. The other failures leave the flags as they were.
        EXPECT_EQ(partition().descriptor()->flags,
                  test.mount == Result::Damaged ? test.flags & ~0x08 : test.flags);
        // A failed mount must leave nothing to close, which also lets the next case start from an
        // unmounted partition.
        EXPECT_EQ(dos().closePartition(kKey), failed(test.mount) ? Result::NotFound : Result::Ok);
    }
    for (const auto key : {CKDOS::partitionKey('A', 'C'), CKDOS::partitionKey('A', 'D'),
                           CKDOS::partitionKey('Z', 'B')}) {
        EXPECT_EQ(dos().openPartition(key, 0), Result::NotFound);
    }
}

TEST_F(Volume, AFormatRecordsItsOutcomeInThePartitionTable) {
    // Reads the flags from the flash, past the cache and the descriptor in memory, so it shows
    // what a restart would find.
    const auto storedFlags = [&] { return loadBig16(rig.flash().unit(disk.bootSlot()), 12); };
    driver.answer = Result::NoSpace;
    // The driver's own code does not come through: NoSpace is reported as Damaged, and the table
    // is stored without the formatted mark.
    EXPECT_EQ(partition().format(), Result::Damaged);
    EXPECT_EQ(storedFlags(), 0x02);

    driver.answer = Result::Ok;
    failPrograms(rig.flash(), Result::Busy);
    // The flash's Busy is turned into MediumError. Passed on as it is, it would look like the Busy
    // that format() gives for a mounted partition.
    EXPECT_EQ(partition().format(), Result::MediumError);
    rig.flash().stopFailing();
    EXPECT_OK(partition().format());
    EXPECT_EQ(storedFlags(), 0x0E);
    // The layout runs with redundant writes switched off, and the disk has its setting back once
    // format() returns.
    EXPECT_FALSE(driver.formattedWithRedundantWrites);
    EXPECT_TRUE(disk.redundantWrite());
    EXPECT_EQ(disk.findPartitionById('C')->format(), Result::NotFound);
}

// V1 and V2 lie on a version-1 disk, V3 on a version-3 disk.
TEST(PartitionFormat, OneThatFailsKeepsTheDriverOfItsTypeAndCanBeTriedAgain) {
    for (const std::uint16_t typeId : {kFileSystemV1, kFileSystemV2, kFileSystemV3}) {
        SCOPED_TRACE(typeId);
        {
            MemoryFileSystem tooLarge({typeId, kAT45DB321, 4096});
            // The second attempt shows that the first did not take the driver away: without one,
            // the answer would no longer come from the layout.
            for (int attempt = 0; attempt < 2; ++attempt) {
                EXPECT_EQ(tooLarge.format(), Result::Damaged);
                EXPECT_EQ(tooLarge.partition().fileSystem(), &tooLarge.driver());
            }
        }
        // Every version writes its root directory page, the partition's first, during the layout.
        MemoryFileSystem fs({typeId, kAT45DB041, 100});
        // Page 8 is the first page of the partition. Failing that page alone lets the table be
        // stored and stops the layout itself.
        fs.flash().failWhen(
            [](const Transfer& transfer) { return transfer.programs() && transfer.page == 8; },
            Result::MediumError);
        EXPECT_EQ(fs.format(), Result::Damaged);
        EXPECT_EQ(fs.partition().fileSystem(), &fs.driver());
        fs.flash().stopFailing();
        ASSERT_OK(fs.format());
        // Not through fs.mount(), which would hand the partition its driver again.
        ASSERT_OK(dos().openPartition(CKDOS::partitionKey('A', 'B'), IKDOSDisk::kMountWritable));
        EXPECT_OK(fs.create("AB:f"));
        EXPECT_EQ(fs.check(), Finding::Consistent);
        EXPECT_OK(fs.unmount());
    }
}

// The last programs of a format store the partition table, after the pages that the layout left in
// the cache. Until that table is on the flash, a mount would serve a partition that the next start
// finds unformatted, and lose whatever was written to it.
TEST(PartitionFormat, OneWhoseTableIsNotStoredLeavesThePartitionAsTheFlashHoldsIt) {
    for (const std::uint16_t typeId : {kFileSystemV1, kFileSystemV2, kFileSystemV3}) {
        std::size_t programs = 0;
        {
            MemoryFileSystem whole({typeId, kAT45DB041, 100});
            // Whatever was programmed while setting up must not count, since the total is used
            // below to find a place within the format.
            whole.flash().resetCounters();
            ASSERT_OK(whole.format());
            programs = whole.flash().counters().programs();
        }
        // With 10 programs in all, 1 lets nine through and fails the tenth, and 2 lets eight
        // through and fails the ninth.
        for (const std::size_t fromTheEnd : {1, 2}) {
            SCOPED_TRACE(testing::Message()
                         << typeId << " program " << fromTheEnd << " from the end");
            MemoryFileSystem fs({typeId, kAT45DB041, 100});
            fs.flash().failWhen(
                [left = programs - fromTheEnd](const Transfer& transfer) mutable {
                    // The counter goes down on programs alone, not on reads. It wraps after
                    // reaching zero, so a single program fails and later ones pass.
                    return transfer.programs() && left-- == 0;
                },
                Result::MediumError);
            EXPECT_TRUE(failed(fs.format()));
            // Kept to compare with the flags read back after the reboot: memory and flash must
            // agree although the table was not fully stored.
            const std::uint16_t flags = fs.partition().descriptor()->flags;
            EXPECT_EQ(fs.mount(), Result::NotFound);
            fs.flash().stopFailing();
            EXPECT_EQ(fs.reboot(), Result::NotFound);
            EXPECT_EQ(fs.partition().descriptor()->flags, flags);

            ASSERT_OK(fs.formatAndMount());
            EXPECT_OK(fs.create("AB:f"));
            EXPECT_EQ(fs.check(), Finding::Consistent);
            EXPECT_OK(fs.unmount());
        }
    }
}

// So a format that a cut ends leaves no partition that passes for formatted.
TEST_F(Volume, AFormatStartsOnlyOnceThePartitionTableMarksThePartitionUnformatted) {
    const auto storedFlags = [&] { return loadBig16(rig.flash().unit(disk.bootSlot()), 12); };
    std::optional<std::uint16_t> flagsWhileFormatting;
    // Runs inside the driver's format, so it catches the table as it stands on the flash at that
    // moment.
    driver.whileFormatting = [&] { flagsWhileFormatting = storedFlags(); };
    failPrograms(rig.flash());
    EXPECT_EQ(partition().format(), Result::MediumError);
    // Still empty, so the driver was never called: when the unformatted mark cannot be stored, the
    // old contents are not touched and the partition still counts as formatted.
    EXPECT_EQ(flagsWhileFormatting, std::nullopt);
    EXPECT_TRUE(partition().isFormatted());

    rig.flash().stopFailing();
    EXPECT_OK(partition().format());
    EXPECT_EQ(flagsWhileFormatting, kUsable & ~CKPartitionDescriptor::kFormatted);
    EXPECT_EQ(storedFlags(), kUsable);
}

TEST_F(Volume, WhatIsInUseStays) {
    ASSERT_OK(dos().openPartition(kKey, kForWriting));
    // A mounted partition is not mounted a second time, not even read-only.
    EXPECT_EQ(dos().openPartition(kKey, 0), Result::NotFound);
    EXPECT_EQ(partition().format(), Result::Busy);
    EXPECT_EQ(rig.setPartitions({}), Result::Busy);
    {
        // The scope matters: the file lets go of its handle when it ends, and without that the
        // closePartition() further down would be Busy too.
        CKDiskFile file;
        ASSERT_OK(file.setPath("AB:file"));
        ASSERT_OK(file.open(OpenMode::Read));
        EXPECT_EQ(dos().closePartition(kKey), Result::Busy);
    }

    // The code that an erased sector leaves behind is no reason to force anything.
    ASSERT_OK(put(disk, 40, 1));
    EXPECT_EQ(disk.getIntactSector(41).error(), Result::CheckFailed);
    EXPECT_EQ(rig.unmount(), Result::Busy);
    // The unmount was refused because the partition is mounted, yet the changed sector 40 is on
    // the flash by then.
    EXPECT_EQ(copyOf(rig.flash().unit(40)), copyOf(sectorImage(disk, 1)));

    EXPECT_OK(dos().closePartition(kKey));
    EXPECT_OK(rig.unmount());
    EXPECT_EQ(dos().findDisk('A'), nullptr);
    // The disk had the shared cache from its mount and must not keep pointing at it once it is no
    // longer listed.
    EXPECT_EQ(disk.pageBuffers(), nullptr);
    EXPECT_EQ(rig.unmount(), Result::NotFound);
}

TEST_F(Volume, ATableMustLieOnTheDevice) {
    // Pages count from 0 and the last argument is itself part of the partition, so 8191 is the
    // highest that passes and 8192 lies one past the end.
    EXPECT_EQ(rig.setPartitions({MemoryDisk::partition(1, 'B', 8, 8192)}), Result::InvalidArgument);
    EXPECT_EQ(disk.setPartitionTable(nullptr), Result::InvalidArgument);
    EXPECT_OK(rig.setPartitions({MemoryDisk::partition(1, 'B', 8, 8191)}));
}

TEST_F(Volume, ALeftoverCodeDoesNotCostADiskWithoutPartitionsItsSectors) {
    ASSERT_OK(rig.setPartitions({}));
    disk.setRedundantWrite(false);
    const auto readErasedSector = [&] { return disk.getIntactSector(41).error(); };
    const auto readWhileTheFlashFails = [&] {
        // Fails reads and lets programs through, so the changed sector could still be written
        // while the error code is being left behind.
        rig.flash().failWhen([](const Transfer& transfer) { return !transfer.programs(); });
        const Result read = disk.getSector(44).error();
        rig.flash().stopFailing();
        return read;
    };
    const struct {
        std::function<Result()> leaveCode;
        Result leftover;
    } cases[] = {{readErasedSector, Result::CheckFailed},
                 {readWhileTheFlashFails, Result::MediumError}};
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        // Each round writes different contents, 1 and then 2, so the second cannot pass on what
        // the first one stored.
        const auto seed = static_cast<std::uint32_t>(&test - cases + 1);
        ASSERT_OK(put(disk, 40, seed));
        ASSERT_EQ(test.leaveCode(), test.leftover);
        ASSERT_EQ(disk.lastError(), test.leftover);
        EXPECT_OK(rig.unmount());
        // The unmount starts from a clean code; taking the old one for its own failure would lose
        // sector 40.
        EXPECT_OK(disk.lastError());
        ASSERT_OK(rig.mount());
        EXPECT_TRUE(holds(disk, 40, seed));
    }
}

TEST_F(Volume, AMediumErrorLeftFromAnEarlierReadForcesNoPartitionOut) {
    ASSERT_OK(dos().openPartition(kKey, 0));
    CKDiskFile file;
    ASSERT_OK(file.setPath("AB:file"));
    ASSERT_OK(file.open(OpenMode::Read));
    rig.flash().failWhen([](const Transfer& transfer) { return !transfer.programs(); });
    ASSERT_EQ(disk.getSector(44).error(), Result::MediumError);
    rig.flash().stopFailing();

    // An open file makes this Busy. A MediumError forces the partition out when closing itself
    // runs into it, not when an earlier read left it in lastError().
    EXPECT_EQ(dos().closePartition(kKey), Result::Busy);
    EXPECT_TRUE(partition().isMounted());
    EXPECT_OK(file.seek(0, SeekOrigin::Start));
    EXPECT_OK(file.close());
    EXPECT_OK(dos().closePartition(kKey));
}

TEST_F(Volume, SectorsThatCannotBeWrittenAreNotDroppedInSilence) {
    ASSERT_OK(dos().openPartition(kKey, kForWriting));
    ASSERT_OK(put(disk, 40, 1));
    // A code other than MediumError, to show that the loss is reported with the flash's own code
    // whatever it is.
    failPrograms(rig.flash(), Result::OutOfRange);
    EXPECT_EQ(rig.unmount(), Result::Busy);
    // The partition goes out in spite of the error: the unmount that follows is no longer Busy. It
    // reports the failure again, and the disk leaves with its changed sectors dropped from the
    // cache.
    EXPECT_EQ(dos().closePartition(kKey), Result::OutOfRange);
    EXPECT_EQ(rig.unmount(), Result::OutOfRange);
    EXPECT_EQ(dos().findDisk('A'), nullptr);
    EXPECT_EQ(disk.lastError(), Result::OutOfRange);
    EXPECT_EQ(dos().sharedPageBuffers().countDirty('A'), 0);
}

TEST_F(Volume, AFailedMediumForcesThePartitionOrTheDiskOutAndClosesItsHandles) {
    // The order counts: closing the partition keeps the disk mounted for the second round, while
    // unmounting the disk leaves nothing to go on with.
    for (const bool wholeDisk : {false, true}) {
        // Undoes the power cut of the round before, without which the partition could not be
        // opened again.
        rig.flash().restorePower();
        ASSERT_OK(dos().openPartition(kKey, kForWriting));
        CKDiskFile file;
        ASSERT_OK(file.setPath("AB:file"));
        ASSERT_OK(file.open(OpenMode::Write));
        ASSERT_OK(put(disk, 40, 1));
        rig.flash().cutPowerAfter(0, Cut::Dropped);

        EXPECT_EQ(wholeDisk ? rig.unmount() : dos().closePartition(kKey), Result::MediumError);
        EXPECT_EQ(disk.lastError(), Result::MediumError);
        EXPECT_EQ(file.size(), 0);
        // The handle was closed from below, so the file object must notice this and not work on a
        // node that its partition has given up.
        EXPECT_EQ(file.seek(0, SeekOrigin::Start), Result::NotOpen);
        EXPECT_EQ(file.close(), Result::NotOpen);
    }
}

TEST_F(Volume, ThereIsNoCurrentDirectoryAndNoDriverForTheOlderFileSystems) {
    ASSERT_OK(dos().openPartition(kKey, 0));
    EXPECT_EQ(dos().changeDirectory(nullptr), Result::InvalidArgument);
    EXPECT_EQ(dos().changeDirectory("AB:"), Result::NotADirectory);
    EXPECT_EQ(dos().closeCurrentDirectory(), Result::NotFound);
    EXPECT_EQ(dos().currentDirectoryPath(), nullptr);
    EXPECT_EQ(dos().findFileSystem(kFileSystemV1), nullptr);
    EXPECT_EQ(dos().findFileSystem(kFileSystemV2), nullptr);
}

// The cache knows sectors by disk id, so two disks under one id would read each other's sectors.
TEST_F(Volume, ASecondDiskUnderAListedIdIsRefusedAndLeftAsItWas) {
    ASSERT_OK(put(disk, 44, 1));
    CKPageBufferList own;
    // A refusal must come before the cache is assigned, so it is tried both with no cache and with
    // one that the disk brought along.
    for (CKPageBufferList* cache : {static_cast<CKPageBufferList*>(nullptr), &own}) {
        MemoryDisk second(kAT45DB041, DiskVersion::V1, 'A', 0);
        second.disk().setPageBuffers(cache);
        EXPECT_EQ(dos().mountDisk(&second.disk()), Result::AlreadyExists);
        EXPECT_EQ(second.disk().pageBuffers(), cache);
        // No reads means that the refusal came before the second flash was even looked at.
        EXPECT_EQ(second.flash().counters().reads(), 0U);
        EXPECT_EQ(dos().diskCount(), 1);
        EXPECT_EQ(dos().findDisk('A'), &disk);
    }
    EXPECT_EQ(dos().mountDisk(&disk), Result::AlreadyExists);
    // Changed sector 44 has outlived all the refusals, and the unmount below still has to write
    // it.
    EXPECT_EQ(dos().sharedPageBuffers().countDirty('A'), 1);
    EXPECT_OK(rig.unmount());
    EXPECT_EQ(dos().mountDisk(nullptr), Result::InvalidArgument);
    ASSERT_OK(rig.mount());
    EXPECT_TRUE(holds(disk, 44, 1));
}

TEST_F(Volume, ADiskKeepsItsOwnCache) {
    MemoryDisk second(kAT45DB041, DiskVersion::V1, 'D', 0);
    CKPageBufferList own;
    second.disk().setPageBuffers(&own);
    ASSERT_OK(second.mount());
    EXPECT_EQ(dos().findDisk('D'), &second.disk());
    EXPECT_EQ(dos().findDisk('A'), &disk);
    EXPECT_OK(dos().unmountDisk('D'));
    EXPECT_EQ(dos().findDisk('D'), nullptr);
    // Unlike the shared cache, which is taken from a disk when it leaves, a cache of its own stays
    // with it.
    EXPECT_EQ(second.disk().pageBuffers(), &own);
}

// A flash whose close can be made to fail, so that its disk stays listed.
class StickyFlash : public MemoryFlash {
public:
    explicit StickyFlash(const AT45Geometry& geometry) : MemoryFlash(geometry) {}

    // While closeFails is set, the base close() is not called at all, so the flash stays open and
    // a later try can still write to it.
    bool close() override { return !closeFails && MemoryFlash::close(); }

    bool closeFails = false;
};

// The table to store is the one that the disk holds in memory: a retry that finds it gone would
// answer 0 with the flash still holding the table before.
TEST(DiskUnmount, OneThatFailsToStoreTheTableAndToCloseStoresItWhenTriedAgain) {
    for (const DiskKind& kind : kEveryKind) {
        for (const bool stillFailing : {false, true}) {
            SCOPED_TRACE(kind.name() + (stillFailing ? " still failing" : " working again"));
            auto owned = std::make_unique<StickyFlash>(kind.geometry);
            // Taken before the move: the flash keeps its address when MemoryDisk becomes its
            // owner, so the test can go on steering it.
            StickyFlash& flash = *owned;
            MemoryDisk rig(std::move(owned), kind.version);
            mountWithPartition(rig, 100);
            // Changes the table in memory alone; the flash still says 100 until an unmount stores
            // it.
            rig.disk().partitionList().descriptorAt(0)->lastPage = 120;

            failPrograms(flash, Result::MediumError);
            flash.closeFails = true;
            // The store fails and so does the close, so the disk stays listed with its table,
            // which the next try needs.
            EXPECT_EQ(rig.unmount(), Result::Busy);
            ASSERT_EQ(dos().findDisk(MemoryDisk::kDiskId), &rig.disk());

            flash.closeFails = false;
            if (!stillFailing) flash.stopFailing();
            // Now the close works, so the disk leaves either way. If programs still fail, the
            // result has to say so, and the flash keeps 100; otherwise 120 is stored.
            EXPECT_EQ(rig.unmount(), stillFailing ? Result::MediumError : Result::Ok);
            EXPECT_EQ(dos().findDisk(MemoryDisk::kDiskId), nullptr);

            flash.stopFailing();
            ASSERT_OK(rig.mount());
            ASSERT_EQ(rig.disk().partitionList().count(), 1);
            EXPECT_EQ(rig.disk().partitionList().descriptorAt(0)->lastPage,
                      stillFailing ? 100 : 120);
        }
    }
}

}  // namespace
}  // namespace disk_testing
