#include <random>

#include "DiskTesting.h"

namespace disk_testing {
namespace {

class Refresh : public testing::TestWithParam<DiskKind> {};
INSTANTIATE_TEST_SUITE_P(Disks, Refresh, testing::ValuesIn(kEveryKind), kByName);

// With more sectors than buffers, passes start inside evictions, flushes and boot-record stores.
TEST_P(Refresh, DataSurvivesPassesAndRemounts) {
    constexpr std::uint16_t kSparePage = 700;
    MemoryDisk rig(GetParam().geometry, GetParam().version);
    mountWithPartition(rig, kSparePage);
    const unsigned perPage = rig.disk().sectorsPerPage();
    std::mt19937 random(1);
    std::map<SectorNumber, std::uint32_t> seeds;

    for (int round = 0; round < 6; ++round) {
        for (std::uint8_t worn = 1; worn <= 3; ++worn) {
            ASSERT_OK(rig.wearOutAfter(worn, 1 + random() % 60));
        }
        for (int change = 0; change < 500; ++change) {
            const SectorNumber sector = 8 * perPage + random() % ((kSparePage - 8) * perPage);
            ASSERT_OK(put(rig.disk(), sector, seeds[sector] = random()));
            if (random() % 100 == 0) {
                ASSERT_OK(rig.disk().storePartitionTable());
            }
            if (random() % 10 == 0) rig.disk().refreshStep();
        }
        ASSERT_OK(rig.unmount());
        ASSERT_OK(rig.disk().lastError());
        ASSERT_OK(rig.reboot());
        nameSparePage(rig.disk());
        for (const auto& [sector, seed] : seeds) {
            ASSERT_TRUE(holds(rig.disk(), sector, seed)) << "round " << round << ", " << sector;
        }
        EXPECT_LT(rig.wear().writeCounts.of(2), 500) << "flash sector 2 was not refreshed";
    }
    const bool rotates = GetParam().version == DiskVersion::V3 && perPage > 1;
    EXPECT_EQ(rig.disk().rotationOf(256 * perPage), rotates ? 256 - 6 : 0);
}

}  // namespace
}  // namespace disk_testing
