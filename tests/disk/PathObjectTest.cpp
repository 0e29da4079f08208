/*
 * Tests path handling as pure text first, and then path objects against the driver of one file.
 * The text tests cover normalising, splitting, the way between two directories and the builder
 * that joins components. The object tests open, remove, rename and seek on AB:file, and use the
 * driver's lastArgument to tell a refusal made before the driver from one made by it.
 */
#include "OneFileDriver.h"
#include "objects/CKPathBuilder.h"

namespace disk_testing {
namespace {

TEST(Path, NormalisingResolvesAllButTheLastComponent) {
    // A component followed by .. goes together with it, so a/b/../../c comes down to c. At the
    // root of a drive .. is dropped; in a relative path it stays when there is nothing left to
    // take back. As the last component it is kept as it is.
    const std::pair<const char*, const char*> cases[] = {{"AB:dir//file", "AB:dir/file"},
                                                         {"AB:/dir", "AB:dir"},
                                                         {"AB:./dir/./file", "AB:dir/file"},
                                                         {"AB:a/b/../../c", "AB:c"},
                                                         {"AB:../file", "AB:file"},
                                                         {"AB:dir/", "AB:dir"},
                                                         {"AB:dir/..", "AB:dir/.."},
                                                         {"a/../b", "b"},
                                                         {"../../x", "../../x"},
                                                         {"/abc", "abc"}};
    for (const auto& [path, normal] : cases) EXPECT_EQ(normalise(path), normal);
}

TEST(Path, IsSplitIntoDirectoryAndNameAndJoinedAgain) {
    const std::array<const char*, 4> cases[] = {
        {"AB:dir//./file", "AB:dir", "file", "AB:dir/file"},
        {"AB:", "AB:", "", "AB:"},
        {"AB:0123456789abcdef", "AB:", "0123456789abcdef", "AB:0123456789abcdef"},
        {"AB:a/b/..", "AB:a/b", "..", "AB:a/b/.."}};
    for (const auto& [path, directory, name, full] : cases) {
        CKDiskObject object;
        ASSERT_OK(object.setPath(path));
        EXPECT_STREQ(object.directory(), directory);
        EXPECT_STREQ(object.name(), name);
        EXPECT_STREQ(object.fullPath(), full);
        EXPECT_EQ(object.relativePath(), nullptr);
        // The argument is the object's own text, so setPath has to cope with input taken from the
        // state that it replaces.
        EXPECT_OK(object.setPath(object.fullPath()));
    }
}

TEST(Path, BadSyntaxAndRelativePathsAreRefused) {
    // A name may have 16 characters, and the one of 17 is refused. A path without a drive is well
    // formed, so it gets NotFound rather than InvalidArgument.
    const std::pair<const char*, Result> cases[] = {
        {nullptr, Result::InvalidArgument},
        {"", Result::InvalidArgument},
        {"AB:x:y", Result::InvalidArgument},
        {"AB:0123456789abcdefg", Result::InvalidArgument},
        {"dir/file", Result::NotFound}};
    for (const auto& [path, code] : cases) {
        CKDiskObject object;
        EXPECT_EQ(object.setPath(path), code);
        EXPECT_EQ(object.fullPath(), nullptr);
        // The reason for the refusal is in the return value alone; lastError does not repeat it.
        EXPECT_EQ(object.lastError(), Result::NotSupported);
    }
}

TEST(Path, TheWayBetweenTwoDirectoriesStaysOnOneDrive) {
    EXPECT_EQ(pathBetween("AB:a/b", "AB:a/b"), ".");
    EXPECT_EQ(pathBetween("AB:a/b", "AB:"), "../..");
    // Whole components are compared. The text b begins bc but names another directory, so the way
    // goes up one level first.
    EXPECT_EQ(pathBetween("AB:a/b", "AB:a/bc/d"), "../bc/d");
    EXPECT_EQ(pathBetween("AB:a", "AC:a"), std::nullopt);
}

TEST(Path, TheBuilderPutsNoSlashBehindADriveAndGoesOnAfterReading) {
    CKPathBuilder builder("AB:");
    builder.add("dir");
    // A null component is skipped and adds no slash.
    builder.add(nullptr);
    builder.add("x");
    EXPECT_EQ(builder.text(), "AB:dir/x");
    // Reading the text has joined the components so far, and later ones are put behind the joined
    // text.
    builder.add("y");
    EXPECT_EQ(builder.text(), "AB:dir/x/y");
    EXPECT_EQ(CKPathBuilder().text(), "");
}

TEST(Path, TheBuilderKeepsItsJoinedTextWhenCleared) {
    CKPathBuilder builder("AB:dir");
    builder.add("x");
    EXPECT_EQ(builder.text(), "AB:dir/x");
    builder.clear();
    EXPECT_EQ(builder.text(), "AB:dir/x");
    builder.add("y");
    EXPECT_EQ(builder.text(), "AB:dir/x/y");

    // Components that were never joined go with their nodes.
    builder.add("z");
    // This time z is still unjoined when the builder is cleared, and the text joined before goes
    // as well. The clear above had nothing unjoined and left the text standing.
    builder.clear();
    EXPECT_EQ(builder.text(), "");
}

class PathObject : public OneFileVolume {
protected:
    PathObject() {
        // The volume's constructor has run by now, so partition B has its driver. The file gets
        // its path here but is not opened.
        EXPECT_OK(dos().openPartition(kKey, kForWriting));
        EXPECT_OK(file.setPath("AB:file"));
    }

    // Destroyed before the disk and the driver, which belong to the base class.
    CKDiskFile file;
};

TEST_F(PathObject, NeedsADiskAPartitionAndADriver) {
    // There is no disk Z, no partition Z on disk A, and no driver for partition C.
    for (const char* path : {"ZB:file", "AZ:file", "AC:file"}) {
        ASSERT_OK(file.setPath(path));
        EXPECT_EQ(file.open(OpenMode::Read), Result::NotFound);
        EXPECT_EQ(file.rename("x"), Result::NotFound);
        EXPECT_EQ(file.getAccess(), CKAccess());
        EXPECT_FALSE(file.isAvailable());
    }
    EXPECT_EQ(resolveDrive("file").error(), Result::InvalidArgument);
    EXPECT_EQ(CKDiskObject().rename("x"), Result::InvalidArgument);
}

TEST_F(PathObject, KnowsItsEntryOnlyWhileItIsOpen) {
    CKObjectInfo info;
    EXPECT_EQ(CKDiskObject().getInfo(info), Result::NotFound);
    // An object without a path answers NotFound, and one that has a path but is closed answers
    // InvalidArgument.
    EXPECT_EQ(file.getInfo(info), Result::InvalidArgument);
    EXPECT_FALSE(file.isFile());
    EXPECT_TRUE(file.isAvailable());

    ASSERT_OK(file.open(OpenMode::Read));
    EXPECT_EQ(file.open(OpenMode::Read), Result::Busy);
    EXPECT_TRUE(file.isFile() && !file.isDirectory());
    EXPECT_EQ(file.size(), 100);
    EXPECT_EQ(file.remove(), Result::Busy);
    EXPECT_OK(file.close());
    // The one left is the open that openRoot made; the share of the file has been given back.
    EXPECT_EQ(partition().root()->openCount(), 1);
}

TEST_F(PathObject, RemovingTheEntryThatItHoldsOpenIsBusyInEitherMode) {
    for (const OpenMode mode : {OpenMode::Read, OpenMode::Write}) {
        ASSERT_OK(file.open(mode));
        EXPECT_EQ(file.remove(), Result::Busy);
        EXPECT_EQ(file.lastError(), Result::Busy);
        // The driver notes the argument of a removal before it answers, so an empty text shows
        // that it was not reached.
        EXPECT_EQ(driver.lastArgument, "");
        ASSERT_OK(file.close());
    }
}

TEST_F(PathObject, RemovingAnEntryThatAnotherObjectHoldsForWritingIsBusy) {
    ASSERT_OK(file.open(OpenMode::Write));
    CKDiskObject other;
    ASSERT_OK(other.setPath("AB:file"));
    // This object holds nothing open itself; the conflict comes from the entry that the first one
    // has open.
    EXPECT_EQ(other.remove(), Result::Busy);
    EXPECT_EQ(other.lastError(), Result::Busy);
    EXPECT_EQ(driver.lastArgument, "");

    ASSERT_OK(file.close());
    EXPECT_OK(other.remove());
    EXPECT_EQ(driver.lastArgument, "AB:file");
}

TEST_F(PathObject, PassesChangesToTheDriverAndItsCodesBack) {
    // The answer is still Ok here, which gives the right to read. After the change of the answer
    // the same call gives no rights.
    EXPECT_TRUE(file.getAccess().canRead());
    driver.answer = Result::AccessDenied;
    EXPECT_EQ(file.remove(), Result::AccessDenied);
    EXPECT_EQ(driver.lastArgument, "AB:file");
    EXPECT_EQ(file.rename("other"), Result::AccessDenied);
    EXPECT_EQ(driver.lastArgument, "other");
    EXPECT_EQ(file.setAccess(CKAccess::fromFlags(2)), Result::AccessDenied);
    EXPECT_EQ(driver.lastArgument, "2");
    EXPECT_FALSE(file.getAccess().canRead());
    EXPECT_EQ(file.lastError(), Result::AccessDenied);

    ASSERT_OK(file.setPath("AB:missing"));
    // The driver's remove would answer AccessDenied for any path, as that answer is still set.
    // NotFound therefore comes from opening the entry, which has to happen first.
    EXPECT_EQ(file.remove(), Result::NotFound);
}

TEST_F(PathObject, SeeksFromThreeOriginsAndStaysPutWhenRefused) {
    // The steps build on each other, each starting from the position that the one before left.
    // From the end the offset counts backwards: 30 gives 100 - 30 = 70, and -1 would be 101. A
    // negative offset from either end is InvalidArgument, and so is a step from 50 by -51. An
    // offset of 101 from the end is BeyondEnd, though it points before the start, and so is 50 +
    // 51 = 101.
    const struct {
        std::int32_t offset;
        SeekOrigin origin;
        Result code;
        std::uint32_t position;
    } steps[] = {{100, SeekOrigin::Start, Result::Ok, 100},
                 {30, SeekOrigin::End, Result::Ok, 70},
                 {-20, SeekOrigin::Current, Result::Ok, 50},
                 {-51, SeekOrigin::Current, Result::InvalidArgument, 50},
                 {-1, SeekOrigin::Start, Result::InvalidArgument, 50},
                 {-1, SeekOrigin::End, Result::InvalidArgument, 50},
                 {101, SeekOrigin::End, Result::BeyondEnd, 50},
                 {51, SeekOrigin::Current, Result::BeyondEnd, 50}};
    ASSERT_OK(file.open(OpenMode::Read));
    for (const auto& step : steps) {
        EXPECT_EQ(file.seek(step.offset, step.origin), step.code) << step.offset;
        // The position is checked after refused steps too, since a refusal must not move it.
        EXPECT_EQ(file.position().position, step.position) << step.offset;
    }
}

}  // namespace
}  // namespace disk_testing
