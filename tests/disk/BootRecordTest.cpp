/*
 * Checks how a disk keeps its partition table in eight boot slots: the bytes of both record
 * formats, the slot that a store takes, and the record that a mount picks after wraps, tears and
 * damage. The usual path is to change the table in memory, store it, reboot the rig and compare
 * what the mount loaded. Other tests write straight into the flash. There the sequence in bytes 2
 * and 3 can be changed alone, while a change from byte 8 on needs the checksum at byte 6 renewed.
 * The slot in force can move with a store, so a view of it has to be taken again afterwards.
 */
#include "DiskTesting.h"
#include "disk/BootRecord.h"

namespace disk_testing {
namespace {

using testing::ElementsAre;

// The record must already have room for the bytes, since nothing here grows it or checks its end.
// The format tests start from 264 zero bytes, so whatever no call places is expected to be zero.
void place(ByteVector& record, std::size_t at, const ByteVector& bytes) {
    std::ranges::copy(bytes, record.begin() + at);
}

// These end `length` bytes from `from` with their CRC, or put it at `at`.
void sealV1(Bytes bytes, std::size_t from, std::size_t length, std::size_t at) {
    storeBig16(bytes, at, referenceXmodem(bytes.subspan(from, length)));
}
// Version 1 stores its CRC high byte first, version 3 low byte first. In both, the entries have to
// be sealed before the whole record, because the record's checksum covers theirs too.
void sealV3(Bytes bytes, std::size_t from, std::size_t length, std::size_t at) {
    storeLittle16(bytes, at, referenceModbus(bytes.subspan(from, length)));
}

// The fields set below get bytes that all differ, so that swapped bytes or exchanged fields show
// in the comparison. The last page follows from the first: 0x0108 + 0xF0 = 0x01F8.
CKPartitionDescriptor withEveryField(std::uint16_t typeId, std::uint8_t id, std::uint16_t first) {
    auto descriptor = MemoryDisk::partition(typeId, id, first, first + 0xF0, 0x813E);
    descriptor.usedEighths = 0x0607;
    descriptor.sequence = 0x0A0B;
    descriptor.rootRef = Reference(0x0C0D);
    descriptor.freeHead = Reference(0x1213);
    descriptor.freeTail = Reference(0x1415);
    descriptor.directoryHead = Reference(0x1617);
    descriptor.directoryTail = Reference(0x1819);
    descriptor.dataHead = Reference(0x1A1B);
    descriptor.dataTail = Reference(0x1C1D);
    descriptor.indexHead = Reference(0x1E1F);
    descriptor.indexTail = Reference(0x2021);
    descriptor.pageA = 0x2223;
    descriptor.pageB = 0x2425;
    return descriptor;
}

void storeTwoPartitions(MemoryDisk& rig) {
    ASSERT_OK(rig.mount());
    // The counts are set before the table, because the store of the table is what carries them to
    // the flash.
    rig.wear().writeCounts.set(1, 0x0102);
    rig.wear().writeCounts.set(32, 0x0304);
    ASSERT_OK(rig.setPartitions(
        {withEveryField(kFileSystemV2, 'B', 0x0108), withEveryField(kFileSystemV3, 'C', 0x0208)}));
    ASSERT_OK(rig.reboot());
    EXPECT_EQ(rig.wear().writeCounts.of(32), 0x0304);
    // Partition 'C' comes back with only its type, id, bounds and 0x813E: neither format keeps the
    // other fields for this type.
    EXPECT_EQ(*rig.disk().partitionList().descriptorAt(1),
              MemoryDisk::partition(kFileSystemV3, 'C', 0x0208, 0x02F8, 0x813E));
}

TEST(BootRecord, Version1IsTheFormatByteForByte) {
    MemoryDisk rig(kAT45DB642, DiskVersion::V1);
    storeTwoPartitions(rig);

    ByteVector expected(264);
    place(expected, 2, {0, 1, 0, 0});
    place(expected, 8,
          {0x53, 0x88, 0,    'B',  0,    0,    0x06, 0x07, 0x81, 0x3E, 0x0A, 0x0B, 0x0C,
           0x0D, 0x01, 0x08, 0x01, 0xF8, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
           0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25});
    // An entry takes 48 bytes: 46 under the checksum, the last 8 of them zero here, and 2 for the
    // checksum. The next entry therefore starts at 8 + 48 = 56.
    sealV1(expected, 8, 46, 54);
    place(expected, 56, {0x53, 0x89, 0, 'C', 0, 0, 0, 0, 0x81, 0x3E, 0, 0, 0, 0, 2, 8, 2, 0xF8});
    sealV1(expected, 56, 46, 102);
    // Write counts are numbered from 1 and stored low byte first, unlike the entries. Number n is
    // at 200 + 2 * (n - 1), which puts number 32 at 262, the end of the record.
    place(expected, 200, {2, 1});
    place(expected, 262, {4, 3});
    sealV1(expected, 8, 256, 6);
    EXPECT_EQ(copyOf(rig.flash().unit(4)), expected);
    EXPECT_EQ(*rig.disk().partitionList().descriptorAt(0),
              withEveryField(kFileSystemV2, 'B', 0x0108));
}

TEST(BootRecord, Version3IsTheFormatByteForByte) {
    MemoryDisk rig(kAT45DB642, DiskVersion::V3);
    storeTwoPartitions(rig);

    ByteVector expected(264);
    place(expected, 2, {0, 1, 0, 1});
    place(expected, 8, {0x53, 0x88, 0, 'B', 0x81, 0x3E, 0x01, 0x08, 0x01, 0xF8});
    // An entry is 14 bytes and a checksum here, so four of them fill bytes 8 to 71. The write
    // counts follow at 72, with number 32 at 72 + 62 = 134.
    sealV3(expected, 8, 14, 22);
    place(expected, 24, {0x53, 0x89, 0, 'C', 0x81, 0x3E, 0x02, 0x08, 0x02, 0xF8});
    sealV3(expected, 24, 14, 38);
    place(expected, 72, {2, 1});
    place(expected, 134, {4, 3});
    place(expected, 200, {255, 0});
    sealV3(expected, 8, 256, 6);
    EXPECT_EQ(copyOf(rig.flash().unit(0)), expected);
}

class BootSlots : public testing::TestWithParam<DiskKind> {
protected:
    // The member initialiser builds rig before this body runs, although rig is declared last. The
    // tests start with sequence 1 and last page 100.
    BootSlots() { mountWithPartition(rig, 100); }

    Result storeLastPage(std::uint16_t page) {
        rig.disk().partitionList().descriptorAt(0)->lastPage = page;
        return rig.disk().storePartitionTable();
    }

    // Returns 0 when the mount finds no partition, which no stored table can give, as pages below
    // 8 are refused. ASSERT_OK cannot be used here, because it needs a function that returns void.
    std::uint16_t lastPageAfterReboot() {
        EXPECT_OK(rig.reboot());
        const CKPartitionDescriptor* descriptor = rig.disk().partitionList().descriptorAt(0);
        return descriptor != nullptr ? descriptor->lastPage : 0;
    }

    Bytes slotInForce() { return rig.flash().unit(rig.disk().bootSlot()); }

    MemoryDisk rig{GetParam().geometry, GetParam().version};
};
INSTANTIATE_TEST_SUITE_P(Disks, BootSlots, testing::ValuesIn(kEveryKind), kByName);

// A table that the next mount would refuse is not stored: the disk would come back without
// partitions. Bounds that are out of order are put in order only when the table is loaded.
TEST_P(BootSlots, ATableIsStoredOnlyWhenAMountWouldTakeItBack) {
    const std::uint16_t pages = rig.flash().pageCount();
    // Valid pages run from 8 to pages - 1, in either order. Each refused row misses one of these
    // limits by a single page.
    const struct {
        std::uint16_t first, last;
        bool accepted;
    } cases[] = {{8, static_cast<std::uint16_t>(pages - 1), true},
                 {8, pages, false},
                 {static_cast<std::uint16_t>(pages - 1), 8, true},
                 {pages, 8, false},
                 {100, 7, false},
                 {7, 100, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.first) + ".." + std::to_string(test.last));
        ASSERT_OK(rig.setPartitions({MemoryDisk::partition(kFileSystemV3, 'B', 8, 100)}));
        CKPartitionList list;
        ASSERT_TRUE(list.add(MemoryDisk::partition(kFileSystemV3, 'N', 8, 9)));
        // The bounds are set past add(), which would itself refuse a page below 8.
        list.descriptorAt(0)->firstPage = test.first;
        list.descriptorAt(0)->lastPage = test.last;
        const std::uint16_t sequence = rig.disk().bootSequence();

        EXPECT_EQ(rig.disk().setPartitionTable(&list),
                  test.accepted ? Result::Ok : Result::InvalidArgument);
        EXPECT_EQ(rig.disk().bootSequence() != sequence, test.accepted);
        ASSERT_OK(rig.reboot());
        const CKPartitionList& table = rig.disk().partitionList();
        EXPECT_EQ(table.count(), 1);
        if (table.count() == 0) continue;
        EXPECT_EQ(*table.descriptorAt(0),
                  test.accepted ? MemoryDisk::partition(kFileSystemV3, 'N', 8, pages - 1)
                                : MemoryDisk::partition(kFileSystemV3, 'B', 8, 100));
    }
}

TEST_P(BootSlots, AreUsedInOrderAcrossTheWrapOfTheSequence) {
    dos().setWearManagement(false, false);
    // Store 4 then gets 65535 and store 5 gets 65536 % 65536 = 0, which the mount has to take as
    // the newer.
    storeBig16(slotInForce(), 2, 65531);
    ASSERT_OK(rig.reboot());
    std::vector<int> slots;
    for (std::uint16_t store = 1; store <= 9; ++store) {
        ASSERT_OK(storeLastPage(100 + store));
        EXPECT_EQ(lastPageAfterReboot(), 100 + store);
        EXPECT_EQ(loadBig16(slotInForce(), 2), (65531 + store) % 65536);
        slots.push_back(rig.disk().bootSlot());
    }
    // With four slots to a page, a version-1 store does not go into the page of the record in
    // force.
    if (GetParam().version == DiskVersion::V1 && rig.disk().sectorsPerPage() == 4) {
        // The plain order adds 5 modulo 8. From slot 3 that gives 0, on the same page, so the
        // store goes on to 5; from slot 7 it gives 4, again on the same page, so it goes on to 1.
        EXPECT_THAT(slots, ElementsAre(1, 6, 3, 5, 2, 7, 1, 6, 3));
    } else if (GetParam().version == DiskVersion::V1) {
        EXPECT_THAT(slots, ElementsAre(1, 6, 3, 0, 5, 2, 7, 4, 1));
    } else {
        EXPECT_THAT(slots, ElementsAre(4, 1, 5, 2, 6, 3, 7, 0, 4));
    }
}

// A record that the stores leave behind for good would pass for the newest once the sequence has
// gone half way round from it.
TEST_P(BootSlots, NoRecordIsLeftBehindToComeBackHalfWayRoundTheSequence) {
    dos().setWearManagement(false, false);
    constexpr unsigned kHalfWayRound = 32768;
    // Neighbouring stores differ, so each has a change to write. Stores eight apart differ too,
    // which tells a record from the one a full round earlier: store 1 has 101, store 9 has 102.
    const auto lastPageOf = [](unsigned store) {
        return static_cast<std::uint16_t>(100 + store % 7);
    };
    for (unsigned store = 1; store <= kHalfWayRound + 8; ++store) {
        ASSERT_OK(storeLastPage(lastPageOf(store)));
        // Only the last 16 stores, 32761 to 32776, are followed by a reboot. The fixture's record
        // has sequence 1 and store n has n + 1, so from store 32769 on that first record would
        // count as the newer if it were still there.
        if (store > kHalfWayRound - 8) {
            ASSERT_EQ(lastPageAfterReboot(), lastPageOf(store)) << store;
        }
    }
}

TEST_P(BootSlots, ADamagedRecordGivesWayToTheOneBeforeAndATieToTheLowerSlot) {
    // Byte 1 lies outside the checksum and byte 100 inside it. A flipped bit in either makes the
    // record invalid, so the mount has to look at the header as well.
    for (const std::size_t damagedByte : {1, 100}) {
        ASSERT_OK(storeLastPage(101));
        slotInForce()[damagedByte] ^= 1;
        EXPECT_EQ(lastPageAfterReboot(), 100);
    }
    const std::uint8_t slot = rig.disk().bootSlot();
    // The record in force is in slot 4 or slot 0 here, so the copy has the same sequence and the
    // higher slot number.
    std::ranges::copy(slotInForce(), rig.flash().unit(7).begin());
    ASSERT_OK(rig.reboot());
    EXPECT_EQ(rig.disk().bootSlot(), slot);
}

TEST_P(BootSlots, ASlotThatCannotBeReadFailsTheMount) {
    // Page 1 holds boot slots in every geometry: slot 1 with one slot to a page, slots 2 and 3
    // with two, slots 4 to 7 with four. The mount fails even where these hold no record, rather
    // than choose among the slots it could read.
    rig.flash().failWhen([](const Transfer& transfer) { return transfer.page == 1; });
    EXPECT_EQ(rig.reboot(), Result::MediumError);
    EXPECT_EQ(dos().diskCount(), 0);
    rig.flash().stopFailing();
    EXPECT_OK(rig.mount());
}

TEST_P(BootSlots, AFailedStoreIsOverwrittenByTheNextEvenWhenItsRecordArrived) {
    // The tear comes only after a whole page of bytes, so the record can be complete although the
    // store reports an error.
    rig.flash().cutPowerAfter(0, Cut::Torn, rig.disk().pageSize());
    EXPECT_EQ(storeLastPage(101), Result::MediumError);
    rig.flash().restorePower();
    // This is the table from before the failure. If it were skipped as unchanged, the reboot could
    // find the record with 101.
    ASSERT_OK(storeLastPage(100));
    EXPECT_EQ(lastPageAfterReboot(), 100);
}

// The sequence bits that a tear leaves set, as the test device takes them: the sequence is bytes 2
// and 3, big-endian.
std::uint64_t sequenceBitsLeftSet(std::uint16_t bits) {
    // Byte n of the record is at bit 8 * n of the mask: 0x7FFC gives 0x7F << 16 and 0xFC << 24,
    // together 0xFC7F0000.
    const std::uint64_t high = bits >> 8U;
    const std::uint64_t low = bits & 0xFFU;
    return high << 16U | low << 24U;
}

// The first tear puts the second store's record more than half way round ahead of the first, the
// only other record, which then lies far ahead of it too. The second tear puts the third store's
// record just behind the first.
TEST_P(BootSlots, TwoTornStoresInARowLeaveNoTableOlderThanTheOneInForce) {
    // The second store takes sequence 2, and 0xC000 left set makes it 0xC002, which is 49153 ahead
    // of 1 and so counts as behind it. In the other case it becomes 0x8002. If that record is in
    // force, the third store takes 0x8003, and 0x7FFC left set makes it 0xFFFF, two behind 1.
    const struct { std::uint16_t first, second; } cases[] = {{0xC000, 0xFFFF}, {0x8000, 0x7FFC}};
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.first) + " then " + std::to_string(test.second));
        rig.powerOff();
        std::ranges::fill(rig.flash().memory(), kErasedByte);
        mountWithPartition(rig, 100);
        ASSERT_EQ(rig.disk().bootSequence(), 1);
        rig.flash().cutPowerInHeaderBitsAfter(0, sequenceBitsLeftSet(test.first));
        EXPECT_EQ(storeLastPage(101), Result::MediumError);
        const std::uint16_t inForce = lastPageAfterReboot();
        // Either table will do after the first tear, but the answer binds the second: once 101 was
        // in force, 100 must not come back.
        EXPECT_TRUE(inForce == 100 || inForce == 101) << inForce;
        rig.flash().cutPowerInHeaderBitsAfter(0, sequenceBitsLeftSet(test.second));
        EXPECT_EQ(storeLastPage(102), Result::MediumError);
        const std::uint16_t found = lastPageAfterReboot();
        EXPECT_TRUE(found == inForce || found == 102) << found;
    }
}

TEST_P(BootSlots, AStoreWhoseRecordNeverReachedTheFlashUsesUpNoSequenceNumber) {
    const std::uint16_t sequence = rig.disk().bootSequence();
    failPrograms(rig.flash(), Result::Busy);
    EXPECT_EQ(storeLastPage(101), Result::Busy);
    rig.flash().stopFailing();
    ASSERT_OK(storeLastPage(102));
    EXPECT_EQ(lastPageAfterReboot(), 102);
    EXPECT_EQ(loadBig16(slotInForce(), 2), sequence + 1);
}

// The slot in force as a writer finds it that compares each valid slot with the newest so far, in
// wrap-around order, and keeps the earlier slot on equal sequences.
std::uint8_t newestBySlotOrder(const std::array<std::uint16_t, kBootSlots>& sequences) {
    std::uint8_t newest = 0;
    for (std::uint8_t slot = 1; slot < kBootSlots; ++slot) {
        // The cast makes the comparison wrap: 0 - 65535 becomes 1, so 0 is newer than 65535.
        // Sequences exactly 32768 apart give -32768 both ways, so neither is newer.
        if (static_cast<std::int16_t>(sequences[slot] - sequences[newest]) > 0) newest = slot;
    }
    return newest;
}

// Another writer's disk with all eight slots valid: its stores fill the slots in their plain order
// from any slot, a version-3 writer skipping up to 4095 stores between two records. The last two
// stores may carry one sequence.
TEST_P(BootSlots, AnotherWritersEightRecordsReadAsTheNewest) {
    const bool isV3 = GetParam().version == DiskVersion::V3;
    std::vector<ByteVector> records;
    for (std::uint16_t lastPage = 100; lastPage < 100 + kBootSlots; ++lastPage) {
        // Storing 100 may change nothing, as it is already in force, but the slot in force holds
        // that table either way.
        ASSERT_OK(storeLastPage(lastPage));
        records.push_back(copyOf(slotInForce()));
    }
    // With a step of 4096 the eight records span 7 * 4096 = 28672 numbers, less than half of
    // 65536, so the order of any two is clear. From 61000 the last sequence is 89672 % 65536 =
    // 24136.
    const struct {
        std::uint16_t first;
        std::uint16_t step;
        bool lastTwoEqual;
    } cases[] = {{1000, 1, false},  {65532, 1, false},    {65535, 1, true},
                 {20, 4096, false}, {61000, 4096, false}, {61000, 4096, true}};
    for (const auto& test : cases) {
        if (test.step > 1 && !isV3) continue;
        for (std::uint8_t start = 0; start < kBootSlots && !HasFailure(); ++start) {
            SCOPED_TRACE(std::to_string(test.first) + " by " + std::to_string(test.step) +
                         (test.lastTwoEqual ? ", last two equal" : "") + ", from slot " +
                         std::to_string(start));
            std::array<std::uint16_t, kBootSlots> sequences{};
            std::array<std::uint16_t, kBootSlots> lastPages{};
            std::uint8_t slot = start;
            for (std::uint16_t store = 0; store < kBootSlots; ++store) {
                // With equal sequences the slot decides. In version 3 from slot 0, the last two
                // stores are in slots 3 and 7, and slot 3 wins with last page 106. From slot 4
                // they are in slots 7 and 0, and slot 0 wins with 107.
                const bool repeated = test.lastTwoEqual && store == kBootSlots - 1;
                sequences[slot] = test.first + test.step * (repeated ? store - 1 : store);
                lastPages[slot] = 100 + store;
                const Bytes unit = rig.flash().unit(slot);
                std::ranges::copy(records[store], unit.begin());
                storeBig16(unit, 2, sequences[slot]);
                slot = isV3 ? nextBootSlotV3[slot] : nextBootSlotV1(slot);
            }
            const std::uint8_t newest = newestBySlotOrder(sequences);
            EXPECT_EQ(lastPageAfterReboot(), lastPages[newest]);
            EXPECT_EQ(rig.disk().bootSlot(), newest);
            EXPECT_EQ(rig.disk().bootSequence(), sequences[newest]);
        }
    }
}

TEST_P(BootSlots, TheRecordFollowsTheSectorsItDescribes) {
    // The changed sector is on page 50, inside the partition, and so far only in the cache. The
    // store has to write it before the record; when that write fails, the old table must stay in
    // force.
    const SectorNumber sector = 50 * rig.disk().sectorsPerPage();
    ASSERT_OK(put(rig.disk(), sector, 1));
    rig.flash().failWhen([](const Transfer& transfer) { return transfer.page == 50; });
    EXPECT_EQ(storeLastPage(101), Result::MediumError);
    EXPECT_EQ(lastPageAfterReboot(), 100);
}

TEST_P(BootSlots, ProbesTellTheFormatAndCloseTheDevice) {
    rig.powerOff();
    const bool isV1 = GetParam().version == DiskVersion::V1;
    // The probes run while the disk is not mounted, and the mount after them needs the device
    // closed again.
    EXPECT_EQ(isBootFormatV1(rig.disk()), isV1);
    EXPECT_EQ(isBootFormatV3(rig.disk()), !isV1);
    ASSERT_OK(rig.mount());

    ASSERT_TRUE(rig.disk().eraseBootArea());
    EXPECT_EQ(lastPageAfterReboot(), 0);
    rig.powerOff();
    EXPECT_FALSE(isBootFormatV1(rig.disk()) || isBootFormatV3(rig.disk()));
}

class BootRecordOfV3 : public testing::Test {
protected:
    BootRecordOfV3() {
        // EXPECT_OK, because the ASSERT_ macros cannot be used in a constructor.
        EXPECT_OK(rig.mount());
        EXPECT_OK(rig.setPartitions({MemoryDisk::partition(kFileSystemV3, 'B', 8, 99),
                                     MemoryDisk::partition(kFileSystemV3, 'C', 100, 199),
                                     MemoryDisk::partition(kFileSystemV3, 'D', 200, 299)}));
    }

    Bytes inForce() { return rig.flash().unit(rig.disk().bootSlot()); }

    MemoryDisk rig{kAT45DB161, DiskVersion::V3};
};

TEST_F(BootRecordOfV3, StoresThatChangeNothingWriteNothingAndHideNoLaterChange) {
    CKPartitionDescriptor& descriptor = *rig.disk().partitionList().descriptorAt(0);
    descriptor.lastPage = 50;
    ASSERT_OK(rig.disk().storePartitionTable());
    rig.flash().resetCounters();
    // Each of these stores counts the sequence up in memory only, 2 + 7 = 9, and the slot stays at
    // 4, the one last written.
    for (int store = 0; store < 7; ++store) ASSERT_OK(rig.disk().storePartitionTable());
    EXPECT_EQ(rig.flash().counters().programs(), 0);
    EXPECT_EQ(rig.disk().bootSequence(), 9);

    // The table of the slot before, in the slot that seven more steps would have reached.
    descriptor.lastPage = 99;
    // Seven steps from slot 4 lead through 1, 5, 2, 6, 3 and 7 to slot 0, whose record still has
    // last page 99. Compared with that slot the change would look like none and be lost. Compared
    // with slot 4 it is written, to slot 1.
    ASSERT_OK(rig.disk().storePartitionTable());
    EXPECT_EQ(rig.disk().bootSlot(), 1);
    ASSERT_OK(rig.reboot());
    EXPECT_EQ(rig.disk().partitionList().descriptorAt(0)->lastPage, 99);
    EXPECT_EQ(rig.disk().bootSequence(), 10);
}

TEST_F(BootRecordOfV3, AChangeAfterHalfTheSequenceNumbersIsStillTheNewest) {
    dos().setWearManagement(false, false);
    // 33000 is more than half of 65536. With the record on the flash still at 1, a new one at
    // 33002 would count as the older, so unchanged stores must not let the distance grow that far.
    for (int store = 0; store < 33000; ++store) ASSERT_OK(rig.disk().storePartitionTable());
    ASSERT_OK(rig.setPartitions({}));
    EXPECT_EQ(rig.disk().partitionList().count(), 0);
}

TEST_F(BootRecordOfV3, ATableThatBreaksOffMountsItsBeginningAndKeepsItsEnd) {
    // The field is an offset into the second entry, at byte 24: 2 is the id, 6 the first page, 8
    // the last. A bad entry ends the table after 'B'. An entry with a first page below 8 counts as
    // empty instead: its wrong checksum does not matter, and 'D' behind it is still loaded, which
    // makes two partitions.
    const struct {
        const char* what;
        std::size_t field;
        std::uint16_t value;
        bool resealed;
        Result load;
        std::size_t partitions;
    } cases[] = {
        {"wrong checksum", 4, 0x40, false, Result::CheckFailed, 1},
        {"overlap", 6, 99, true, Result::InvalidArgument, 1},
        {"same id", 2, 'B', true, Result::InvalidArgument, 1},
        {"last page beyond the device", 8, 4096, true, Result::InvalidArgument, 1},
        {"first page beyond the device", 6, 65535, true, Result::InvalidArgument, 1},
        {"empty, whatever else it holds", 6, 7, false, Result::Ok, 2},
    };
    const Snapshot sound(rig.flash(), 8);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        sound.restore();
        ASSERT_OK(rig.reboot());
        storeBig16(inForce(), 24 + test.field, test.value);
        if (test.resealed) sealV3(inForce(), 24, 14, 38);
        // The record's checksum is renewed in every case. Otherwise the whole record would be
        // refused, not just the entry.
        sealV3(inForce(), 8, 256, 6);
        const ByteVector rest = copyOf(inForce().subspan(24, 48));

        CKPartitionList list;
        EXPECT_EQ(rig.disk().loadBootRecord(list), test.load);
        ASSERT_OK(rig.reboot());
        EXPECT_EQ(rig.disk().partitionList().count(), test.partitions);
        if (!failed(test.load)) continue;

        rig.disk().partitionList().descriptorAt(0)->flags = 0x0E;
        // The unmount stores the changed flags, possibly in another slot. Bytes 24 to 71, which
        // hold the entries that were not loaded, must be carried over unchanged.
        ASSERT_OK(rig.unmount());
        ASSERT_OK(rig.reboot());
        EXPECT_EQ(rig.disk().partitionList().descriptorAt(0)->flags, 0x0E);
        EXPECT_EQ(copyOf(inForce().subspan(24, 48)), rest);
    }
}

TEST_F(BootRecordOfV3, APassIsFinishedAlsoWhenTheTableBreaksOff) {
    nameSparePage(rig.disk());
    ASSERT_OK(rig.wearOutAfter(1, 1));
    ASSERT_OK(write(rig.disk(), 20, 1));
    for (int step = 0; step < 10; ++step) rig.disk().refreshStep();
    // Clears the first two bytes of the second entry and leaves that entry's checksum as it was,
    // so the table ends after 'B'. The record's own checksum is renewed, so the record is still
    // taken.
    patchBootRecordV3(rig, 24, 0);
    ASSERT_OK(rig.reboot());
    EXPECT_EQ(rig.disk().rotationOf(20), 247);
    EXPECT_TRUE(holds(rig.disk(), 20, 1));
}

TEST_F(BootRecordOfV3, WearStateThatTheMemoryCannotHaveIsHarmless) {
    const struct {
        std::size_t field;
        std::uint16_t value;
        Result mount;
    } cases[] = {{136, 247, Result::Ok},   {136, 248, Result::Damaged}, {166, 256, Result::Damaged},
                 {168, 65535, Result::Ok}, {200, 0, Result::Ok},        {200, 17, Result::Ok},
                 {200, 33, Result::Ok},    {200, 0x0101, Result::Ok}};
    const Snapshot sound(rig.flash(), 8);
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.field) + " := " + std::to_string(test.value));
        sound.restore();
        ASSERT_OK(rig.reboot());
        patchBootRecordV3(rig, test.field, test.value);
        rig.flash().resetCounters();
        EXPECT_EQ(rig.reboot(), test.mount);
        // Neither an accepted mount nor a refused one may write to the flash.
        EXPECT_EQ(rig.flash().counters().programs(), 0);
    }
}

// Records of the tables with last pages 100 to 107 are put into the slots in the order in which
// stores fill them, from a slot that the shift chooses, with chosen sequences. A torn sequence can
// lie far ahead of the others, where comparing records two by two goes round in a circle, and no
// record may then win for the slot it was read from.
TEST(BootRecordChoice, TheNewestDoesNotDependOnTheOrderOfTheSlots) {
    MemoryDisk rig(kAT45DB041, DiskVersion::V1);
    mountWithPartition(rig, 100);
    std::vector<ByteVector> records;
    for (std::uint16_t lastPage = 100; lastPage < 108; ++lastPage) {
        rig.disk().partitionList().descriptorAt(0)->lastPage = lastPage;
        ASSERT_OK(rig.disk().storePartitionTable());
        records.push_back(copyOf(rig.flash().unit(rig.disk().bootSlot())));
    }
    // 0x800C is 32764 ahead of 16 but 32770 ahead of 10, so it beats 16, 16 beats 10 and 10 beats
    // it. 0x8010 is exactly 32768 from 16. A lead of 4096 is still believed, from 16 to 4112, but
    // with 4097 the other record wins.
    const struct {
        std::vector<std::uint16_t> sequences;
        std::uint16_t newest;
    } cases[] = {{{65534, 65535, 0, 1}, 103},
                 {{10, 11, 12, 13, 14, 15, 16, 0x800C}, 106},
                 {{10, 11, 12, 13, 14, 15, 16, 116}, 107},
                 {{16, 16 + 4096}, 101},
                 {{16, 16 + 4097}, 100},
                 {{10, 11, 12, 13, 14, 15, 16, 0x8010}, 106}};
    for (const auto& test : cases) {
        for (std::size_t shift = 0; shift < kBootSlots; shift += 3) {
            SCOPED_TRACE(std::to_string(test.sequences.back()) + ", shifted by " +
                         std::to_string(shift));
            // Some cases fill fewer than eight slots, and a record left from the case before would
            // take part in the choice.
            std::ranges::fill(Bytes(rig.flash().memory()).first(8 * kPageBytes), kErasedByte);
            for (std::size_t index = 0; index < test.sequences.size(); ++index) {
                // nextBootSlotV1(0) is 5, so a shift of 3 fills the slots 3, 0, 5, 2, 7, 4, 1, 6.
                const Bytes slot =
                    rig.flash().unit((shift + index * nextBootSlotV1(0)) % kBootSlots);
                std::ranges::copy(records[index], slot.begin());
                storeBig16(slot, 2, test.sequences[index]);
            }
            ASSERT_OK(rig.reboot());
            EXPECT_EQ(rig.disk().partitionList().descriptorAt(0)->lastPage, test.newest);
        }
    }
}

TEST(PartitionList, RefusesOverlapsRepeatedIdsTheBootPagesAndAFifth) {
    // The rows build on one list. 'B' is put in order as 20..30, so 'C' from 30 shares a page with
    // it and 'C' from 31 does not. 'D' starts at 8, the lowest page allowed, and 'F' is refused as
    // the fifth although its pages are free.
    const struct {
        std::uint8_t id;
        std::uint16_t first, last;
        bool accepted;
    } cases[] = {{'B', 30, 20, true},  {'C', 20, 3, false},  {'C', 10, 100, false},
                 {'C', 30, 40, false}, {'B', 31, 40, false}, {'C', 31, 40, true},
                 {'D', 8, 19, true},   {'E', 41, 41, true},  {'F', 50, 60, false}};
    CKPartitionList list;
    for (const auto& test : cases) {
        EXPECT_EQ(list.add(MemoryDisk::partition(0, test.id, test.first, test.last)), test.accepted)
            << test.first << ".." << test.last;
    }
    EXPECT_EQ(list.descriptorAt(0)->firstPage, 20);
    // Removing 'C' closes the gap, so 'D' moves from index 2 to 1. The list keeps the order of
    // adding, not that of the pages.
    EXPECT_EQ(list.remove(list.findById('C'))->firstPage, 31);
    EXPECT_EQ(list.descriptorAt(1)->id, 'D');
    EXPECT_EQ(list.descriptorAt(3), nullptr);
}

}  // namespace
}  // namespace disk_testing
