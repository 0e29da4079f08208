/*
 * Cuts the power after 0, 1, 2 and so on page programs of a format and checks what a reboot then
 * finds. Each round restores the same flash image, formats under the planned cut, reboots and
 * sorts the outcome by whether the partition counts as formatted and whether power was lost. All
 * three outcomes go on to a mounted volume that must be consistent and take a new file. The loop
 * ends with the first round in which the format runs to its end.
 */
#include "DiskTesting.h"
#include "fs/IKPartitionChecker.h"
#include "support/MemoryFileSystem.h"

namespace disk_testing {
namespace {

// V1 and V2 lie on a version-1 disk, V3 on a version-3 disk.
struct FormatCut {
    std::uint16_t typeId;
    AT45Geometry geometry;
    Cut cut;

    FileSystemSetup setup() const {
        // Smaller pages give more of them, so the setup covers the same number of bytes on each
        // geometry.
        const auto pages = static_cast<std::uint16_t>(128 * kPageBytes / geometry.pageSize);
        return {typeId, geometry, pages};
    }
    std::string name() const {
        return "V" + std::to_string(typeId - kFileSystemV1 + 1) + "_" +
               std::to_string(geometry.pageSize) + (cut == Cut::Torn ? "_Torn" : "_Dropped");
    }
};

// Each version and each geometry meets both kinds of cut once.
constexpr FormatCut kFormatCuts[] = {
    {kFileSystemV1, kAT45DB041, Cut::Dropped}, {kFileSystemV1, kAT45DB642, Cut::Torn},
    {kFileSystemV2, kAT45DB161, Cut::Dropped}, {kFileSystemV2, kAT45DB041, Cut::Torn},
    {kFileSystemV3, kAT45DB642, Cut::Dropped}, {kFileSystemV3, kAT45DB161, Cut::Torn},
};

class FormatPowerCut : public testing::TestWithParam<FormatCut> {};
INSTANTIATE_TEST_SUITE_P(EachVersion, FormatPowerCut, testing::ValuesIn(kFormatCuts), kByName);

// Once a format has made its first write, the partition table shows the partition as formatted
// only when the format has finished.
TEST_P(FormatPowerCut, LeavesTheOldFileSystemOrAnUnformattedPartitionThatFormatsAgain) {
    const FileSystemSetup setup = GetParam().setup();
    const ByteVector data = randomBytes(1000, 1);
    MemoryFileSystem fs(setup);
    ASSERT_OK(fs.formatAndMount());
    ASSERT_OK(fs.create("AB:f"));
    ASSERT_OK(fs.write("AB:f", 0, data));
    const TreeContent before = fs.content().valueOr({});
    ASSERT_OK(fs.unmount());
    ASSERT_OK(fs.rig().unmount());
    const Snapshot flash(fs.flash(), setup.firstPage + setup.devicePages);

    std::size_t programs = 0;
    std::size_t keptOld = 0;
    std::size_t leftUnformatted = 0;
    for (bool wasCut = true; wasCut && !HasFailure(); ++programs) {
        SCOPED_TRACE("cut after " + std::to_string(programs) + " programs");
        flash.restore();
        ASSERT_OK(fs.rig().reboot());
        fs.partition().setFileSystem(&fs.driver());
        fs.flash().cutPowerAfter(programs, GetParam().cut);
        const Result formatted = fs.format();
        wasCut = fs.flash().lostPower();
        ASSERT_OK(fs.rig().reboot());

        if (!fs.partition().isFormatted()) {
            ++leftUnformatted;
            EXPECT_EQ(fs.mount(), Result::NotFound);
            ASSERT_OK(fs.formatAndMount());
            // A content that cannot be read becomes the old tree here, which holds a file and so
            // cannot pass for an empty one.
            EXPECT_EQ(fs.content().valueOr(before), TreeContent{});
        } else if (wasCut) {
            ++keptOld;
            ASSERT_OK(fs.mount());
            // Here the fallback is the empty tree, because the old one would hide a failed read.
            EXPECT_EQ(fs.content().valueOr({}), before);
        } else {
            EXPECT_OK(formatted);
            ASSERT_OK(fs.mount());
            EXPECT_EQ(fs.content().valueOr(before), TreeContent{});
        }
        EXPECT_EQ(fs.check(), Finding::Consistent);
        EXPECT_OK(fs.create("AB:g"));
        EXPECT_OK(fs.write("AB:g", 0, data));
        EXPECT_EQ(fs.check(), Finding::Consistent);
        ASSERT_OK(fs.unmount());
    }
    // The uncut last round is counted too, so more than 120 rounds mean a format of at least 120
    // programs.
    EXPECT_GT(programs, 120U);
    EXPECT_GT(leftUnformatted, 0U);
    // A torn first program may have written the new table whole.
    if (GetParam().cut == Cut::Dropped) {
        // A cut at the very first program leaves the flash as it was.
        EXPECT_GT(keptOld, 0U);
    }
}

}  // namespace
}  // namespace disk_testing
