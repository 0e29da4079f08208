/*
 * Runs renaming, exchanging names, writing chunks, progress reports and the whole path through the
 * data manager against a version 3 partition. The tests on names and chunks work on a
 * SampleFileSystem and look at three things: the result, the path held by the handle and what the
 * partition contains. Where a change must be one transaction, the sequence stamped into the
 * directory entries is compared with the descriptor's. The last tests go through CdmDataFlash and
 * CKDOS, where a second mount must find what the first one wrote.
 */
#include "CdmDataFlash.h"
#include "fs/v3/V3Testing.h"
#include "support/SimulatedWindows.h"
#include "volume/CKDOS.h"

namespace fs_testing {
namespace {

using testing::ElementsAre;

// Gives the sequence number that the entry's last change left in it. The page image is held in a
// local variable, because DirectoryEntry works on that image by slot.
std::uint16_t stampOf(FreshFileSystem& fs, const std::string& path) {
    const Reference entry = fs.entryOf(path);
    PageImage page = fs.imageOf(entry.page());
    return DirectoryEntry(page, entry.slot()).changeSequence();
}

// The directory is renamed through an object that has only a path, the file through an open
// handle. The name of sixteen characters is the longest that is accepted, as the refusals below
// include one of seventeen.
TEST(Renaming, MovesTheObjectsPathAlongWhetherItIsOpenOrNot) {
    SampleFileSystem fs;
    CKDiskObject directory;
    ASSERT_OK(directory.setPath("AB:dir"));
    ASSERT_OK(directory.rename("sixteen_letters_"));
    EXPECT_STREQ(directory.fullPath(), "AB:sixteen_letters_");
    // This finds the directory only if the first rename has moved the object's own path along.
    ASSERT_OK(directory.rename("d"));

    CKDiskFile file;
    ASSERT_OK(fs.open(file, "AB:d/b", OpenMode::Write));
    ASSERT_OK(file.rename("new"));
    EXPECT_STREQ(file.fullPath(), "AB:d/new");
    // The stamp equals the current sequence, so the rename was the latest transaction.
    EXPECT_EQ(stampOf(fs, "AB:d/new"), fs.descriptor().sequence);
    EXPECT_EQ(fs.tryOpen("AB:d/b"), Result::NotFound);
    ASSERT_OK(fs.write(file, fs.fileBytes));
    ASSERT_OK(file.close());

    ASSERT_OK(fs.reboot());
    EXPECT_EQ(fs.bytesOf("AB:d/new"), fs.fileBytes);
    EXPECT_EQ(fs.list("AB:d")->at(1).name(), "new");
}

// A name that is taken is refused even if it is the object's own, or that of an entry without
// access rights such as c. A failed rename must also leave the path in the object alone, or later
// calls through it would look for a name that does not exist.
TEST(Renaming, ARefusalLeavesNameAndPath) {
    SampleFileSystem fs;
    ASSERT_OK(fs.setAccess("AB:dir/c", kNoRights));
    const TreeContent before = fs.tree();
    const struct {
        const char* path;
        const char* name;
        Result expected;
    } cases[] = {
        {"AB:dir/a", nullptr, Result::InvalidArgument},
        {"AB:dir/a", "", Result::InvalidArgument},
        {"AB:dir/a", "x/y", Result::InvalidArgument},
        {"AB:dir/a", "x:y", Result::InvalidArgument},
        {"AB:dir/a", "seventeen_letters", Result::InvalidArgument},
        {"AB:dir/a", ".", Result::InvalidArgument},
        {"AB:dir/a", "..", Result::InvalidArgument},
        {"AB:", "x", Result::InvalidArgument},
        {"AB:dir/a", "a", Result::AlreadyExists},
        {"AB:dir/a", "b", Result::AlreadyExists},
        {"AB:dir/a", "c", Result::AlreadyExists},
        {"AB:dir/none", "x", Result::NotFound},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        CKDiskObject object;
        ASSERT_OK(object.setPath(test.path));
        EXPECT_EQ(object.rename(test.name), test.expected);
        EXPECT_STREQ(object.fullPath(), test.path);
    }
    EXPECT_EQ(fs.tree(), before);
}

TEST(ExchangingNames, SwapsTwoEntriesOfOneDirectoryInOneTransaction) {
    SampleFileSystem fs;
    CKDiskFile file;
    CKDiskObject directory;
    ASSERT_OK(fs.open(file, "AB:file", OpenMode::Read));
    ASSERT_OK(directory.setPath("AB:dir"));
    // Both entries must carry the next sequence number. Two separate renames would leave them with
    // different stamps.
    const unsigned sequence = fs.descriptor().sequence + 1;
    ASSERT_OK(fs.driver().exchangeNames(fs.partition(), file, directory));
    EXPECT_STREQ(file.fullPath(), "AB:dir");
    EXPECT_STREQ(directory.fullPath(), "AB:file");
    EXPECT_EQ(fs.bytesOf("AB:dir"), fs.fileBytes);
    ASSERT_OK(file.close());

    ASSERT_OK(fs.reboot());
    EXPECT_EQ(fs.bytesOf("AB:dir"), fs.fileBytes);
    // The contents of the directory go with its entry, so a is now found under the name that the
    // file had.
    EXPECT_OK(fs.tryOpen("AB:file/a"));
    EXPECT_EQ(stampOf(fs, "AB:dir"), sequence);
    EXPECT_EQ(stampOf(fs, "AB:file"), sequence);
}

// The partners are the file itself, an entry of another directory, the root, a missing entry and
// an object given a null path. The answer must not depend on which of the two comes first.
TEST(ExchangingNames, IsRefusedForAnyOtherPair) {
    SampleFileSystem fs;
    const TreeContent before = fs.tree();
    const std::pair<const char*, Result> partners[] = {
        {nullptr, Result::InvalidArgument}, {"AB:file", Result::AccessDenied},
        {"AB:dir/a", Result::AccessDenied}, {"AB:", Result::AccessDenied},
        {"AB:none", Result::NotFound},
    };
    CKDiskObject file;
    ASSERT_OK(file.setPath("AB:file"));
    for (const auto& [path, expected] : partners) {
        CKDiskObject partner;
        // The result is dropped on purpose, so that a partner whose path could not be set still
        // reaches exchangeNames.
        static_cast<void>(partner.setPath(path));
        EXPECT_EQ(fs.driver().exchangeNames(fs.partition(), file, partner), expected);
        EXPECT_EQ(fs.driver().exchangeNames(fs.partition(), partner, file), expected);
    }
    EXPECT_STREQ(file.fullPath(), "AB:file");
    EXPECT_EQ(fs.tree(), before);
}

TEST(ExchangingNames, PassesNoDotNameOnButRenamingMendsIt) {
    SampleFileSystem fs;
    // Renaming refuses dot names, so this one is written straight into the entry. An exchange
    // would hand it on to b and is refused in both directions, while a rename replaces it and is
    // allowed.
    fs.editEntry(fs.entryOf("AB:dir/a"), [](DirectoryEntry entry) {
        CKObjectInfo info = entry.info();
        info.setEntryName("..");
        entry.setInfo(info);
    });
    const TreeContent before = fs.tree();
    CKDiskObject dots;
    CKDiskObject partner;
    ASSERT_OK(dots.setPath("AB:dir/.."));
    ASSERT_OK(partner.setPath("AB:dir/b"));
    EXPECT_EQ(fs.driver().exchangeNames(fs.partition(), dots, partner), Result::InvalidArgument);
    EXPECT_EQ(fs.driver().exchangeNames(fs.partition(), partner, dots), Result::InvalidArgument);
    EXPECT_EQ(fs.tree(), before);

    ASSERT_OK(dots.rename("a"));
    EXPECT_OK(fs.tryOpen("AB:dir/a"));
    EXPECT_EQ(fs.tryOpen("AB:dir/.."), Result::NotFound);
}

// The file has 1009 bytes. The third chunk would cover 1005 to 1010, one byte too far, and so the
// first two must not be written either, nor the handle's position moved.
TEST(WritingChunks, OneBeyondTheEndFailsThemAll) {
    SampleFileSystem fs;
    CKDiskFile file;
    ASSERT_OK(fs.open(file, "AB:file", OpenMode::Read));
    CKDataChunk chunks[] = {{"first", 0, 5}, {"second", 998, 6}, {"third", 1005, 5}};
    EXPECT_EQ(fs.driver().writeChunks(fs.partition(), file, chunks), Result::BeyondEnd);
    EXPECT_EQ(fs.driver().lastError(), Result::BeyondEnd);
    EXPECT_EQ(file.position().position, 0U);
    EXPECT_EQ(fs.bytesOf("AB:file"), fs.fileBytes);
    EXPECT_EQ(fs.check(), Finding::Consistent);

    // From 1004 the third chunk ends exactly at 1009 and follows the second, which covers 998 to
    // 1004, without a gap. The handle is open for reading, and writeChunks accepts it.
    chunks[2].position = 1004;
    const unsigned sequence = fs.descriptor().sequence + 1;
    ASSERT_OK(fs.driver().writeChunks(fs.partition(), file, chunks));
    EXPECT_EQ(stampOf(fs, "AB:file"), sequence);
    const ByteVector bytes = fs.bytesOf("AB:file");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, 5) + text.substr(998), "firstsecondthird");
}

class Progress : public testing::Test {
protected:
    Progress() {
        // The list is static and outlives a fixture, so what an earlier test left is cleared
        // first.
        takeReports();
        v3Driver(fs).setCallback([](std::uint8_t percent) { reports.push_back(percent); });
    }
    // The callback is taken off while fs still exists, as members are destroyed after this body.
    ~Progress() override { v3Driver(fs).setCallback(nullptr); }

    static std::vector<int> takeReports() { return std::exchange(reports, {}); }

    // Static because the callback captures nothing and can reach only what is not part of an
    // instance.
    static inline std::vector<int> reports;
    FreshFileSystem fs{v3Setup(100)};
};

TEST_F(Progress, AWriteGivesAThirdEachToItsDataAndItsTwoFlushes) {
    // Four units, then five pages before the commit and three after it.
    fs.addFile("AB:a", randomBytes(100, 1));
    // After 32, 64, 96 and 100 of the 100 bytes, a third of the progress gives 10, 21, 32 and 33.
    // Five pages then lead to 66 in steps of about 6.7, and three more to 99 in steps of about
    // 11.1, before the closing 100.
    EXPECT_THAT(takeReports(), ElementsAre(10, 21, 32, 33, 39, 46, 53, 59, 66, 77, 88, 99, 100));

    fs.bytesOf("AB:a");
    // Reading has no flushes, so its data takes the whole range: 32 of 100 bytes make 32 percent.
    EXPECT_THAT(takeReports(), ElementsAre(32, 64, 96, 100));

    CKDiskFile file;
    ASSERT_OK(fs.open(file, "AB:a", OpenMode::Write));
    const CKDataChunk chunks[] = {{"chunk", 0, 5}};
    ASSERT_OK(fs.driver().writeChunks(fs.partition(), file, chunks));
    ASSERT_OK(fs.driver().truncate(fs.partition(), file, 0));
    // Neither opening, writing chunks nor truncating reports progress.
    EXPECT_THAT(takeReports(), testing::IsEmpty());
}

// The way of an application, with nothing but the product between it and the memory.
void expectAFileToOutlastItsMount(const std::wstring& memory) {
    constexpr std::uint16_t kKey = CKDOS::partitionKey('E', 'P');
    CKDOS& dos = CKDOS::instance();
    const ByteVector data = randomBytes(20000, 1);

    // The first pass sets up the partition and writes the file, the second only reads it. Each has
    // its own manager, mounted and unmounted within the pass, so the second must get the data from
    // the memory itself.
    for (const OpenMode mode : {OpenMode::Write, OpenMode::Read}) {
        DataFlash::CdmDataFlash manager(memory.c_str(), 'E');
        ASSERT_TRUE(manager.mount());
        IKDOSDisk& disk = *manager.dosDisk();
        if (mode == OpenMode::Write) {
            CKPartitionList table;
            ASSERT_TRUE(table.add(MemoryDisk::partition(kFileSystemV3, 'P', 8, 263)));
            ASSERT_OK(disk.setPartitionTable(&table));
            ASSERT_OK(disk.findPartitionById('P')->format());
        }
        ASSERT_OK(dos.openPartition(kKey, IKDOSDisk::kMountWritable));
        CKPartition& partition = *disk.findPartitionById('P');
        IKFileSystem& driver = *partition.fileSystem();

        CKDiskFile file;
        if (mode == OpenMode::Write) {
            // What the two create calls return is closed at once, and the file is then opened by
            // its path.
            ASSERT_OK(
                driver.close(partition, driver.createDirectory(partition, "EP:log").valueOr({})));
            ASSERT_OK(
                driver.close(partition, driver.createFile(partition, "EP:log/day").valueOr({})));
            ASSERT_OK(MemoryFileSystem::open(file, "EP:log/day", mode));
            ASSERT_OK(driver.write(partition, file, data));
        } else {
            ASSERT_OK(MemoryFileSystem::open(file, "EP:log/day", mode));
            // The buffer takes its size from the file, so a file of the wrong length fails the
            // comparison too.
            ByteVector found(file.size());
            ASSERT_OK(driver.read(partition, file, found).result);
            EXPECT_TRUE(found == data);
        }
        // The order goes from the inside out: file, partition, manager. The checker runs while the
        // partition is still open.
        ASSERT_OK(file.close());
        EXPECT_TRUE(driver.getPartitionChecker().verify(partition));
        ASSERT_OK(dos.closePartition(kKey));
        EXPECT_TRUE(manager.unmount());
        EXPECT_OK(manager.mountStatus());
    }
}

TEST(DataManager, KeepsAFileOnAnImage) {
    // Bytes of 0xFF are what erased flash reads as, so the first pass starts on a blank memory.
    const TemporaryFile image(ByteVector(kAT45DB161.memoryBytes(), 0xFF));
    expectAFileToOutlastItsMount(image.widePath());
}

TEST(DataManager, KeepsAFileOnAMeter) {
    // Declared first so that it outlives both managers, and allReleased is asked after they are
    // gone.
    SimulatedWindows windows;
    windows.attachMeter('E');
    expectAFileToOutlastItsMount(L"E");
    EXPECT_TRUE(windows.allReleased());
}

}  // namespace
}  // namespace fs_testing
