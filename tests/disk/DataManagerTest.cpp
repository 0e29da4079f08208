/*
 * Mounts disks through CdmDataFlash, on image files and on simulated meters, and checks that data
 * survives a refresh and that failures lose no change silently. The manager lists its disk with
 * the DOS instance and brings the shared page buffers, which other disks may use too, so
 * unmounting has to write or report what those buffers hold before they go. The return value of
 * unmount() tells whether the disk is gone, mountStatus() whether something went wrong on the way.
 * The last tests use the device disks directly, without a manager.
 */
#include "CdmDataFlash.h"
#include "DiskTesting.h"
#include "disk/ChdDOSDiskVirtualDataFlash.h"
#include "disk/ChdDOSDiskVirtualDataFlashV3.h"
#include "support/SimulatedWindows.h"

namespace disk_testing {
namespace {

using DataFlash::CdmDataFlash;

constexpr SectorNumber kSector = 40;

// Wears flash sector 1 out with two neighbouring sectors, and leaves a change in the cache.
void partitionAndWear(IKDOSDisk& disk) {
    CKPartitionList list;
    ASSERT_TRUE(list.add(MemoryDisk::partition(kFileSystemV3, 'B', 8, 999)));
    ASSERT_OK(disk.setPartitionTable(&list));
    // The table has to be set first, since this changes the descriptor at index 0 of the disk's
    // own list.
    nameSparePage(disk);
    ASSERT_OK(write(disk, kSector + 1, 1));
    PageImage image = sectorImage(disk, 2);
    for (int count = 0; count < 9500; ++count) ASSERT_OK(disk.writeSector(kSector, image));
    // Seed 3 replaces seed 2 in the cache only. A later test that finds 3 therefore knows that the
    // unmount wrote it.
    ASSERT_OK(put(disk, kSector, 3));
}

// The DOS instance is shared by all tests, so a disk or buffer left here would reach into the next
// one.
void expectNothingMounted(const CdmDataFlash& manager) {
    EXPECT_EQ(manager.dosDisk(), nullptr);
    EXPECT_EQ(dos().diskCount(), 0);
    EXPECT_EQ(dos().sharedPageBuffers().count(), 0);
}

void expectToKeepDataThroughARefresh(CdmDataFlash& manager) {
    ASSERT_TRUE(manager.mount());
    EXPECT_EQ(dos().findDisk('E'), manager.dosDisk());
    partitionAndWear(*manager.dosDisk());
    EXPECT_TRUE(manager.unmount());
    EXPECT_OK(manager.mountStatus());
    expectNothingMounted(manager);

    ASSERT_TRUE(manager.mount());
    // The rotation shows that the refresh took place. Both sectors must still read as last
    // written, the worn one with the change that was only in the cache.
    EXPECT_EQ(manager.dosDisk()->rotationOf(kSector), 247);
    EXPECT_TRUE(holds(*manager.dosDisk(), kSector, 3) && holds(*manager.dosDisk(), kSector + 1, 1));
    EXPECT_TRUE(manager.unmount());
}

TEST(DataManager, MountsAnImageFile) {
    const TemporaryFile image(ByteVector(kAT45DB161.memoryBytes(), 0xFF));
    CdmDataFlash manager(image.widePath().c_str(), 'E');
    expectToKeepDataThroughARefresh(manager);
}

TEST(DataManager, MountsAMeter) {
    SimulatedWindows windows;
    windows.attachMeter('E');
    CdmDataFlash manager(L"E", 'E');
    expectToKeepDataThroughARefresh(manager);
    EXPECT_TRUE(windows.allReleased());
}

TEST(DataManager, AMountThatFailsLeavesNothingBehind) {
    CdmDataFlash missing(L"no such image", 'E');
    // The status before the first mount is NotSupported, and a failed open turns it into Busy. An
    // unmount with nothing mounted returns false.
    EXPECT_EQ(missing.mountStatus(), Result::NotSupported);
    EXPECT_FALSE(missing.mount());
    EXPECT_EQ(missing.mountStatus(), Result::Busy);
    expectNothingMounted(missing);
    EXPECT_FALSE(missing.unmount());

    SimulatedWindows windows;
    // The device opens and then goes away during the mount, so the manager has to take back what
    // it had already set up.
    windows.attachMeter('E').faults.callsUntilUnplugged = 3;
    CdmDataFlash unplugged(L"E", 'E');
    EXPECT_FALSE(unplugged.mount());
    EXPECT_EQ(unplugged.mountStatus(), Result::MediumError);
    expectNothingMounted(unplugged);
}

TEST(DataManager, ADiskThatStaysListedIsKeptAndLostSectorsShowInTheStatus) {
    SimulatedWindows windows;
    SimulatedDrive& meter = windows.attachMeter('E', kSmallMeterSectors);
    CdmDataFlash manager(L"E", 'E');
    ASSERT_TRUE(manager.mount());

    // When the close fails, the disk stays listed with its 128 buffers, and the same unmount can
    // be tried again.
    meter.faults.closeFails = true;
    EXPECT_FALSE(manager.unmount());
    EXPECT_EQ(manager.mountStatus(), Result::Busy);
    EXPECT_EQ(dos().sharedPageBuffers().count(), 128);
    meter.faults.closeFails = false;
    EXPECT_TRUE(manager.unmount());

    ASSERT_TRUE(manager.mount());
    ASSERT_OK(put(*manager.dosDisk(), kSector, 1));
    meter.pluggedIn = false;
    // With the meter gone the changed sector cannot be written. The unmount still succeeds, and
    // only the status tells of the loss.
    EXPECT_TRUE(manager.unmount());
    EXPECT_EQ(manager.mountStatus(), Result::MediumError);
    expectNothingMounted(manager);
}

// A disk that stays listed keeps what it could not write, so that the next try writes it or tells
// that it is lost.
TEST(DataManager, ADiskThatDoesNotCloseKeepsTheChangesThatItCouldNotWrite) {
    for (const bool stillFailing : {false, true}) {
        SCOPED_TRACE(stillFailing ? "still failing" : "working again");
        SimulatedWindows windows;
        SimulatedDrive& meter = windows.attachMeter('E', kSmallMeterSectors);
        CdmDataFlash manager(L"E", 'E');
        ASSERT_TRUE(manager.mount());
        ASSERT_OK(put(*manager.dosDisk(), kSector, 1));

        // A seek that fails refuses the write with 6.
        meter.faults.seekFails = true;
        meter.faults.closeFails = true;
        EXPECT_FALSE(manager.unmount());
        EXPECT_EQ(manager.mountStatus(), Result::Busy);
        // The failed write must leave the sector marked as changed, or the second unmount would
        // have nothing to write and report success.
        EXPECT_EQ(dos().sharedPageBuffers().countDirty('E'), 1);

        meter.faults = {};
        meter.faults.seekFails = stillFailing;
        EXPECT_TRUE(manager.unmount());
        EXPECT_EQ(manager.mountStatus(), stillFailing ? Result::OutOfRange : Result::Ok);
        expectNothingMounted(manager);
        // Clears the faults before the mount, so that the check reads what is really on the meter:
        // the change if the second try could write, otherwise not.
        meter.faults = {};
        ASSERT_TRUE(manager.mount());
        EXPECT_EQ(holds(*manager.dosDisk(), kSector, 1), !stillFailing);
        EXPECT_TRUE(manager.unmount());
    }
}

TEST(DataManager, LeavesNoChangeOfAnotherDiskInTheBuffersItFrees) {
    for (const DiskVersion version : {DiskVersion::V1, DiskVersion::V3}) {
        SCOPED_TRACE(version == DiskVersion::V1 ? "V1" : "V3");
        // The last argument, 0, leaves this disk without buffers of its own, so its changes are
        // kept in those that the manager brings.
        MemoryDisk other(kAT45DB041, version, 'A', 0);
        mountWithPartition(other);
        const TemporaryFile image(ByteVector(kAT45DB041.memoryBytes(), 0xFF));
        CdmDataFlash manager(image.widePath().c_str(), 'E');
        ASSERT_TRUE(manager.mount());
        ASSERT_OK(put(other.disk(), kSector, 1));
        const auto isOnFlash = [&] {
            return std::ranges::equal(other.flash().unit(kSector), sectorImage(other.disk(), 1));
        };

        failPrograms(other.flash(), Result::MediumError);
        // Freeing the buffers now would lose the change of disk 'A', so the unmount of 'E' is
        // refused and 'E' stays listed.
        EXPECT_FALSE(manager.unmount());
        EXPECT_EQ(manager.mountStatus(), Result::MediumError);
        EXPECT_EQ(dos().findDisk('E'), manager.dosDisk());
        EXPECT_EQ(dos().sharedPageBuffers().countDirty('A'), 1);

        other.flash().stopFailing();
        EXPECT_TRUE(manager.unmount());
        EXPECT_OK(manager.mountStatus());
        EXPECT_EQ(dos().findDisk('E'), nullptr);
        EXPECT_EQ(dos().sharedPageBuffers().count(), 0);
        EXPECT_TRUE(isOnFlash());
        // The sector is already on the flash and its buffer is gone. Unmounting 'A' must cope with
        // that and leave the sector as it is.
        EXPECT_OK(other.unmount());
        EXPECT_TRUE(isOnFlash());
    }
}

TEST(DataManager, AMediumErrorLeftFromEarlierCostsNoChangeAndShowsInNoStatus) {
    const TemporaryFile image(ByteVector(kAT45DB041.memoryBytes(), 0xFF));
    CdmDataFlash manager(image.widePath().c_str(), 'E');
    ASSERT_TRUE(manager.mount());
    ASSERT_OK(put(*manager.dosDisk(), kSector, 1));
    // With a change to write and with none: as a read leaves it that failed while the memory was
    // briefly out of reach.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Only errors from the unmount's own writes may count. Round 0 has a changed sector to
        // write; round 1 has none, because holds() only reads.
        manager.dosDisk()->setLastError(Result::MediumError);
        EXPECT_TRUE(manager.unmount());
        EXPECT_OK(manager.mountStatus());
        ASSERT_TRUE(manager.mount());
        EXPECT_TRUE(holds(*manager.dosDisk(), kSector, 1));
    }
    EXPECT_TRUE(manager.unmount());
}

TEST(DataManager, RefusesALetterThatADiskHoldsAndChangesNothing) {
    MemoryDisk other(kAT45DB041, DiskVersion::V3, 'E', 0);
    mountWithPartition(other);
    const TemporaryFile image(ByteVector(kAT45DB041.memoryBytes(), 0xFF));
    CdmDataFlash manager(image.widePath().c_str(), 'E');
    EXPECT_FALSE(manager.mount());
    EXPECT_EQ(manager.mountStatus(), Result::AlreadyExists);
    EXPECT_EQ(manager.dosDisk(), nullptr);
    EXPECT_EQ(dos().findDisk('E'), &other.disk());
    EXPECT_EQ(dos().sharedPageBuffers().count(), 0);
    // Once the other disk is gone the letter is free, and the manager that was refused can mount
    // without being built anew.
    other.powerOff();

    // A second manager of the letter would otherwise push its buffers into a full cache.
    ASSERT_TRUE(manager.mount());
    ASSERT_OK(put(*manager.dosDisk(), kSector, 1));
    CdmDataFlash another(image.widePath().c_str(), 'E');
    EXPECT_FALSE(another.mount());
    EXPECT_EQ(another.mountStatus(), Result::AlreadyExists);
    // Mounting again while mounted is refused too, and must keep the disk and its one changed
    // sector.
    EXPECT_FALSE(manager.mount());
    EXPECT_EQ(dos().findDisk('E'), manager.dosDisk());
    EXPECT_EQ(dos().sharedPageBuffers().countDirty('E'), 1);

    ASSERT_TRUE(manager.unmount());
    ASSERT_TRUE(manager.mount());
    EXPECT_TRUE(holds(*manager.dosDisk(), kSector, 1));
    EXPECT_TRUE(manager.unmount());
    expectNothingMounted(manager);
}

TEST(DeviceDisk, Version1WritesAndRefreshesAMeter) {
    SimulatedWindows windows;
    const SimulatedDrive& meter = windows.attachMeter('E', 8192);
    // The buffer and the cache are declared before the disk, so they are destroyed after it. The
    // disk gets the cache before it is mounted.
    CKPageBuffer buffer;
    CKPageBufferList cache;
    ASSERT_TRUE(cache.add(&buffer));
    ChdDOSDiskVirtualDataFlash disk('E', "E");
    disk.setPageBuffers(&cache);
    ASSERT_OK(dos().mountDisk(&disk));
    partitionAndWear(disk);
    ASSERT_OK(dos().unmountDisk('E'));

    const ByteVector memory = meter.memory();
    // Sectors 40 and 41 lie side by side, 264 bytes each, from byte 40 * 264 = 10560. The first
    // must hold the change from the cache, the second its neighbour's data from before the wear.
    const ConstBytes page = ConstBytes(memory).subspan(kSector * 264, 528);
    EXPECT_EQ(copyOf(page.first(264)), copyOf(sectorImage(disk, 3)));
    EXPECT_EQ(copyOf(page.last(264)), copyOf(sectorImage(disk, 1)));
}

TEST(DeviceDisk, Version3HasNoStorageWhenItsSelectorNamesNoDevice) {
    ChdDOSDiskVirtualDataFlashV3 disk('E', "an image");
    for (const std::uint32_t selector : {1, 2}) {
        disk.setSelector(selector);
        EXPECT_FALSE(disk.isStorageAvailable());
        EXPECT_EQ(disk.mount(), Result::NotFound);
        EXPECT_EQ(disk.getSector(0).error(), Result::NotFound);
    }
}

}  // namespace
}  // namespace disk_testing
