/*
 * Spoils one data page of a file and checks how far the damage reaches. The fixture picks a page
 * past the first four units of the victim, and each test spoils its stored place and then writes
 * to one of the files. The other file must stay readable throughout, and neither a failed write
 * nor a recovery may make things worse.
 */
#include "fs/SampleFileSystem.h"

namespace fs_testing {
namespace {

// Two files whose data pages share device pages, and a page of the first that is about to go bad.
class BadPage : public testing::Test {
protected:
    BadPage() {
        fs.addFile("AB:victim", randomBytes(3000, 1));
        fs.addFile("AB:other", otherBytes);
    }

    // A page in the middle of the data list that ends its device page, which makes it look torn.
    PageNumber victimPage() {
        const Reference entry = fs.indexEntriesOf("AB:victim").front();
        PageImage index = fs.imageOf(entry.page());
        // Starting at the fifth unit leaves the first 4 * 256 = 1024 bytes of the file readable.
        // The last position is accepted whatever its place, so the search always yields a page if
        // kUnits exceeds 4.
        for (unsigned position = 4; position < IndexEntry::kUnits; ++position) {
            const PageNumber page = unitRefOf(index, entry.slot(), position).page();
            if (fs.placeOf(page) % 4 == 3 || position == IndexEntry::kUnits - 1) return page;
        }
        return 0;
    }

    const ByteVector otherBytes = randomBytes(2000, 2);
    FreshFileSystem fs{{versionUnderTest(), kAT45DB642, 100, 256}};
};

TEST_F(BadPage, CostsOnlyItsOwnContentWhenAWriteMeetsIt) {
    const ByteVector before = fs.bytesOf("AB:victim");
    fs.spoilChecksum(fs.placeOf(victimPage()));
    EXPECT_EQ(fs.write("AB:victim", 0, randomBytes(3000, 3)), Result::CheckFailed);

    ASSERT_OK(fs.remount());
    EXPECT_EQ(fs.bytesOf("AB:other"), otherBytes);
    // Offset 2000 is the end of the file, so this write has to allocate, which shows that the
    // lists still work.
    EXPECT_OK(fs.write("AB:other", 2000, otherBytes));

    CKDiskFile file;
    ASSERT_OK(fs.open(file, "AB:victim", OpenMode::Read));
    ByteVector head(4 * 256);
    EXPECT_OK(fs.read(file, head).result);
    // These are the old bytes: the failed write must not have replaced even the units before the
    // bad page.
    EXPECT_EQ(head, copyOf(ConstBytes(before).first(head.size())));
}

TEST_F(BadPage, IsNotTakenForTheTornPageOfALaterPowerCut) {
    const PageNumber place = fs.placeOf(victimPage());
    if (versionUnderTest() == kFileSystemV3) {
        // Four pages make up a device page, so place 3, 7 or 11 is the last in its own.
        ASSERT_EQ(place % 4, 3);
    }
    fs.spoilChecksum(place);
    const ByteVector bad = copyOf(fs.storedPage(place));

    fs.flash().cutPowerAfter(3, MemoryFlash::Cut::Dropped);
    EXPECT_NE(fs.write("AB:other", 0, randomBytes(500, 4)), Result::Ok);
    ASSERT_OK(fs.reboot());
    EXPECT_EQ(fs.bytesOf("AB:other"), otherBytes);
    // Recovery must neither repair nor overwrite the page, so its spoilt bytes stay as they were.
    EXPECT_EQ(copyOf(fs.storedPage(place)), bad);
}

TEST_F(BadPage, WithBrokenLinksLeavesThePartitionReadableAfterAFailedWrite) {
    const PageNumber page = victimPage();
    const PageNumber place = fs.placeOf(page);
    // The last page of the data list is looked up while the links are whole. The victim is then
    // linked straight to it, past the pages between them.
    const Reference skipping = makeAddress(fs.listOf(PageType::Data).back());
    fs.editHeader(page, [skipping](PageHeader header) { header.setNext(skipping); });
    // The edit leaves a valid checksum, so it has to come first.
    fs.spoilChecksum(place);
    EXPECT_EQ(fs.write("AB:victim", 0, randomBytes(3000, 3)), Result::CheckFailed);

    // Reset after the failed write, so that the count covers only the read and the refused
    // creation.
    fs.flash().resetCounters();
    EXPECT_EQ(fs.bytesOf("AB:other"), otherBytes);
    EXPECT_EQ(fs.create("AB:new"), Result::Damaged);
    EXPECT_EQ(fs.flash().counters().programs(), 0U);
}

}  // namespace
}  // namespace fs_testing
