/*
 * Tests the list of page buffers by itself and then the sector cache of a disk that draws on it.
 * The list tests use loose buffers and check slots, age and two copies of one sector. The cache
 * tests run on a memory flash with four buffers, so that a fifth sector forces an eviction; they
 * count reads and programs, inject failures and compare the flash directly with what was written.
 * In them write() brings a sector to the flash, while put() leaves the change in the cache until
 * an eviction or a flush.
 */
#include "DiskTesting.h"

namespace disk_testing {
namespace {

CKPageBuffer bufferOf(std::uint8_t diskId, SectorNumber sector, bool dirty = false) {
    CKPageBuffer buffer;
    buffer.diskId = diskId;
    buffer.sector = sector;
    buffer.dirty = dirty;
    return buffer;
}

TEST(PageBufferList, HoldsEachBufferOnceAndTheNewestCopyOfASector) {
    std::vector<CKPageBuffer> buffers(129);
    buffers[0] = buffers[5] = bufferOf('A', 12);
    buffers[1] = bufferOf('B', 12);
    CKPageBufferList list;
    EXPECT_EQ(list.takeOldest().error(), Result::OutOfMemory);
    for (std::size_t index = 0; index < 128; ++index) ASSERT_TRUE(list.add(&buffers[index]));

    // A buffer that is already in the list is accepted but gets no second slot; a new one is
    // refused once 128 are in.
    EXPECT_TRUE(list.add(&buffers[7]));
    EXPECT_FALSE(list.add(&buffers[128]));
    EXPECT_FALSE(list.add(nullptr));
    // Adding buffer 5 freed buffer 0, the older copy of the same sector, but left it in its slot.
    // It is still the oldest below.
    EXPECT_TRUE(buffers[0].isFree());
    EXPECT_EQ(list.take('A', 12), &buffers[5]);
    EXPECT_EQ(list.take('A', 12), nullptr);
    EXPECT_EQ(list.take('B', 12), &buffers[1]);
    EXPECT_EQ(*list.takeOldest(), &buffers[0]);
    EXPECT_FALSE(list.remove(&buffers[0]));
    // 128 less the buffers 5, 1 and 0 taken above.
    EXPECT_EQ(list.count(), 125);
}

TEST(PageBufferList, TakesTheOldestOfTwoCopiesOfASector) {
    CKPageBuffer older = bufferOf('A', 7);
    CKPageBuffer newer = bufferOf('A', 12);
    CKPageBufferList list;
    ASSERT_TRUE(list.add(&older));
    // The older buffer still names sector 7 at this moment, so no copy of 12 is found and both
    // stay.
    ASSERT_TRUE(list.add(&newer));
    // A buffer given back again keeps its slot and looks no further for copies of its sector.
    older.sector = 12;
    ASSERT_TRUE(list.add(&older));
    ASSERT_EQ(list.count(), 2);

    EXPECT_EQ(list.take('A', 12), &older);
    EXPECT_EQ(list.take('A', 12), &newer);
    EXPECT_EQ(list.take('A', 12), nullptr);
}

TEST(PageBufferList, HandsOutADisksDirtyBuffersInOrder) {
    CKPageBuffer buffers[] = {bufferOf('A', 1, true), bufferOf('A', 2, true), bufferOf('A', 3),
                              bufferOf('B', 4, true), bufferOf('A', 5, true)};
    CKPageBufferList list;
    for (auto& buffer : buffers) ASSERT_TRUE(list.add(&buffer));
    EXPECT_EQ(list.countDirty('A'), 3);

    std::vector<int> taken;
    // The caller keeps the place of the search between calls. It is back at 0 once the search has
    // run out.
    std::size_t cursor = 0;
    while (const auto* buffer = list.takeNextDirty('A', cursor)) taken.push_back(buffer->sector);
    EXPECT_THAT(taken, testing::ElementsAre(1, 2, 5));
    EXPECT_EQ(cursor, 0);
}

class PageCache : public testing::Test {
protected:
    static constexpr std::size_t kBuffers = 4;

    PageCache() { mountWithPartition(rig); }
    // A buffer lost on any path of a test shows here. Leases that are local to the test body have
    // been given back by then.
    ~PageCache() override { EXPECT_EQ(dos().sharedPageBuffers().count(), kBuffers); }

    std::size_t dirtyCount() { return dos().sharedPageBuffers().countDirty('A'); }
    bool isOnFlash(SectorNumber sector, std::uint32_t seed) {
        return std::ranges::equal(flash.unit(sector), sectorImage(disk, seed));
    }

    MemoryDisk rig{kAT45DB642, DiskVersion::V1, 'A', kBuffers};
    IKDOSDisk& disk = rig.disk();
    MemoryFlash& flash = rig.flash();
};

TEST_F(PageCache, ReadsOnceWritesLateAndEvictsTheOldest) {
    ASSERT_OK(write(disk, 40, 1));
    flash.resetCounters();
    EXPECT_TRUE(holds(disk, 40, 1) && holds(disk, 40, 1));
    EXPECT_EQ(flash.counters().reads(), 1);

    // Four changes take all four buffers. Using 50 makes 51 the oldest, so the read of 40 evicts
    // 51 and costs the one program.
    for (SectorNumber sector = 50; sector < 54; ++sector) ASSERT_OK(put(disk, sector, sector));
    EXPECT_TRUE(holds(disk, 50, 50));
    EXPECT_EQ(flash.counters().programs(), 0);
    EXPECT_TRUE(holds(disk, 40, 1));
    EXPECT_EQ(flash.counters().programs(), 1);
    EXPECT_TRUE(isOnFlash(51, 51));
}

TEST_F(PageCache, ADamagedSectorIsReadTwiceLentAndNeverTakenForSound) {
    ASSERT_OK(write(disk, 40, 1));
    flash.unit(40)[0] ^= 1;
    EXPECT_OK(disk.getIntactSector(40).error()) << "the header is not covered";
    // Otherwise the next read would be answered from the cache and miss the damage.
    disk.dropCachedSectors();

    flash.unit(40)[263] ^= 1;
    flash.resetCounters();
    // getSector lends the damaged image and leaves the code in lastError, while getIntactSector
    // answers with the code alone. The second read is the retry after the failed check.
    EXPECT_TRUE(std::ranges::equal(disk.getSector(40)->image(), flash.unit(40)));
    EXPECT_EQ(disk.lastError(), Result::CheckFailed);
    EXPECT_EQ(flash.counters().reads(), 2);
    EXPECT_EQ(disk.getIntactSector(40).error(), Result::CheckFailed);
}

TEST_F(PageCache, NoBufferAndNoSuchSectorAreCodes) {
    // 8192 pages of 4 sectors end at sector 32767.
    EXPECT_EQ(disk.getSector(32768).error(), Result::OutOfRange);
    // The vector keeps the leases alive, so no buffer can be evicted for sector 40.
    std::vector<Expected<PageLease>> loans;
    for (SectorNumber sector = 0; sector < kBuffers; ++sector) {
        loans.push_back(disk.getSector(sector));
    }
    EXPECT_EQ(disk.getSector(40).error(), Result::OutOfMemory);
}

TEST_F(PageCache, AFlushWritesWhatIsDirtyAndReportsProgress) {
    static std::vector<int> reports;
    disk.setCallback([](std::uint8_t percent) { reports.push_back(percent); });
    ASSERT_OK(disk.flushSectors());
    ASSERT_OK(put(disk, 40, 1));
    ASSERT_OK(put(disk, 41, 2));
    // Changes a sector that is already dirty, so the flush has two to write and reports 50 and
    // 100. The flush with nothing dirty reports nothing.
    ASSERT_OK(put(disk, 40, 3));
    ASSERT_OK(disk.flushSectors());
    EXPECT_TRUE(isOnFlash(40, 3) && isOnFlash(41, 2));
    EXPECT_EQ(dirtyCount(), 0);
    EXPECT_THAT(reports, testing::ElementsAre(50, 100));
}

TEST_F(PageCache, AFlushGivesUpAtOnceOnAMediumErrorAndElseAfterThreeAttempts) {
    for (const auto& [status, attempts] : {std::pair{Result::MediumError, 1}, {Result::Busy, 3}}) {
        // The sectors lie in pages 10, 11 and 12. The number of attempts serves as the seed, so
        // the second round writes other data than the first.
        for (SectorNumber sector : {40, 44, 48}) ASSERT_OK(put(disk, sector, attempts));
        int made = 0;
        // The counter stands last in the condition, so it counts the programs of page 11 alone.
        flash.failWhen(
            [&](const Transfer& t) { return t.programs() && t.page == 11 && ++made > 0; }, status);
        EXPECT_EQ(disk.flushSectors(), status);
        EXPECT_EQ(disk.lastError(), status);
        EXPECT_EQ(made, attempts);
        // Sector 40 is written before the failure; 44 and 48 stay dirty.
        EXPECT_EQ(dirtyCount(), 2);

        flash.stopFailing();
        EXPECT_OK(disk.flushSectors());
        EXPECT_TRUE(isOnFlash(44, attempts) && isOnFlash(48, attempts));
    }
}

TEST_F(PageCache, AFailedEvictionOrWriteThroughIsReportedAndLosesNothing) {
    for (SectorNumber sector = 40; sector < 44; ++sector) ASSERT_OK(put(disk, sector, sector));
    failPrograms(flash, Result::Busy);
    EXPECT_EQ(disk.getSector(99).error(), Result::Busy);
    // Sector 41 is cached, so it can be lent without the eviction that has just failed.
    auto lease = disk.getSector(41);
    EXPECT_EQ(disk.writeSectorThrough(std::move(*lease)), Result::Busy);
    EXPECT_EQ(dirtyCount(), 4);

    flash.stopFailing();
    ASSERT_OK(disk.flushSectors());
    for (SectorNumber sector = 40; sector < 44; ++sector) EXPECT_TRUE(isOnFlash(sector, sector));
}

TEST_F(PageCache, AWriteThroughSupersedesAnOlderChange) {
    ASSERT_OK(put(disk, 40, 1));
    auto lease = disk.getBlankSector(40);
    std::ranges::copy(sectorImage(disk, 2), lease->image().begin());
    ASSERT_OK(disk.writeSectorThrough(std::move(*lease)));
    // The older change has to go as well, or a later flush would put it over the new data.
    EXPECT_EQ(dirtyCount(), 0);
    EXPECT_TRUE(isOnFlash(40, 2));
}

TEST_F(PageCache, CopyPageLeavesNoStaleCopyOfItsDestination) {
    for (SectorNumber sector = 40; sector < 48; ++sector) ASSERT_OK(write(disk, sector, sector));
    // The copy has to carry this damage along, since both pages must be equal byte for byte at the
    // end.
    flash.unit(42)[9] ^= 1;
    EXPECT_TRUE(holds(disk, 44, 44));
    // Page 11 holds sectors 44 to 47. The cache now has a clean copy of 44 and a changed one of
    // 47, and the flush after the copy must not bring the old 47 back.
    ASSERT_OK(put(disk, 47, 1));

    ASSERT_OK(disk.copyPage(11, 10));
    EXPECT_TRUE(holds(disk, 44, 40) && holds(disk, 47, 43));
    ASSERT_OK(disk.flushSectors());
    EXPECT_EQ(copyOf(flash.page(11)), copyOf(flash.page(10)));
}

TEST_F(PageCache, FindDamagedPageLooksAtLastSectorsAndKeepsUnwrittenChanges) {
    // These are the last sectors of pages 10 to 13.
    for (SectorNumber sector : {43, 47, 51, 55}) ASSERT_OK(write(disk, sector, sector));
    ASSERT_OK(put(disk, 43, 1));
    EXPECT_EQ(*disk.findDamagedPage(10, 13), 0);
    flash.unit(47)[9] ^= 1;
    flash.unit(55)[9] ^= 1;
    EXPECT_EQ(*disk.findDamagedPage(10, 13), 11);
    // The third argument makes the search go on behind page 11.
    EXPECT_EQ(*disk.findDamagedPage(10, 13, 11), 13);

    flash.failWhen([](const Transfer&) { return true; });
    EXPECT_EQ(disk.findDamagedPage(10, 13).error(), Result::MediumError);
    // Transfers still fail, so the change can come only from the cache.
    EXPECT_TRUE(holds(disk, 43, 1));
}

}  // namespace
}  // namespace disk_testing
