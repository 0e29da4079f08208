#include <array>

#include "fs/SampleFileSystem.h"

namespace fs_testing {
namespace {

TEST(Paths, LeadToTheirEntryOrTellWhyNot) {
    SampleFileSystem fs;
    ASSERT_OK(fs.create("AB:sixteen_letters_"));
    const std::pair<const char*, Result> cases[] = {
        {"AB:", Result::Ok},
        {"AB:dir/b", Result::Ok},
        {"AB:dir/", Result::Ok},
        {"AB:dir//ignored", Result::Ok},
        {"AB:sixteen_letters_", Result::Ok},
        {"AB:sixteen_letters_x", Result::NotFound},
        {"AB:fil", Result::NotFound},
        {"AB:files", Result::NotFound},
        {"AB:FILE", Result::NotFound},
        {"AB:dir/d", Result::NotFound},
        {"AB:none/a", Result::NotFound},
        {"AB:dir/a/x", Result::NotADirectory},
        {"", Result::InvalidArgument},
        {"file", Result::InvalidArgument},
        {"dir/", Result::InvalidArgument},
        {"dir/a", Result::InvalidArgument},
        {"AB:/file", Result::InvalidArgument},
        {"AB:CD:file", Result::InvalidArgument},
        {"AB:dir:a", byVersion(Result::InvalidArgument, Result::InvalidArgument, Result::Ok)},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(fs.tryOpen(path), expected) << path;
        EXPECT_EQ(fs.driver().exists(fs.partition(), path), !failed(expected)) << path;
    }
    EXPECT_EQ(fs.driver().close(fs.partition(), nullptr), Result::InvalidArgument);
    ASSERT_OK(fs.unmount());
    EXPECT_EQ(fs.tryOpen("AB:file"), Result::NotFound);
}

TEST(Paths, AWriterLetsInOnlyProbesAndAReaderEverybody) {
    SampleFileSystem fs;
    for (const OpenMode held : {OpenMode::Probe, OpenMode::Read, OpenMode::Write}) {
        CKDiskFile file;
        ASSERT_OK(fs.open(file, "AB:dir/a", held));
        const Result expected = held == OpenMode::Write ? Result::Busy : Result::Ok;
        EXPECT_OK(fs.tryOpen("AB:dir/a", OpenMode::Probe));
        EXPECT_EQ(fs.tryOpen("AB:dir/a", OpenMode::Read), expected);
        EXPECT_EQ(fs.tryOpen("AB:dir/a", OpenMode::Write), expected);
        EXPECT_OK(fs.tryOpen("AB:dir/b", OpenMode::Write));
        EXPECT_EQ(fs.unmount(), Result::Busy);
    }
}

TEST(Paths, NothingOpensOrIsCreatedOnceTheRootsCountIsFull) {
    SampleFileSystem fs;
    const TreeContent before = fs.tree();
    std::array<CKDiskFile, 254> handles;
    for (CKDiskFile& handle : handles) ASSERT_OK(fs.open(handle, "AB:file", OpenMode::Read));
    for (const char* path : {"AB:", "AB:file", "AB:dir/a"}) {
        EXPECT_EQ(fs.tryOpen(path), Result::OutOfRange) << path;
    }

    // A creation counts twice on the way.
    ASSERT_OK(handles[0].close());
    EXPECT_EQ(fs.create("AB:dir/d"), Result::OutOfRange);
    ASSERT_OK(handles[1].close());
    EXPECT_EQ(fs.tree(), before);
}

TEST(Creation, LeavesAFileOpenForOneAndADirectoryForMany) {
    FreshFileSystem fs;
    const auto directory = fs.driver().createDirectory(fs.partition(), "AB:dir");
    const auto file = fs.driver().createFile(fs.partition(), "AB:dir/a");
    ASSERT_TRUE(directory && file);
    EXPECT_EQ((*directory)->info().size(), 32U);
    EXPECT_OK(fs.tryOpen("AB:dir"));
    EXPECT_EQ(fs.tryOpen("AB:dir/a"), Result::Busy);
    EXPECT_OK(fs.driver().close(fs.partition(), *directory));
    EXPECT_OK(fs.driver().close(fs.partition(), *file));
    EXPECT_OK(fs.tryOpen("AB:dir/a"));
}

TEST(Creation, ARefusalChangesNothing) {
    SampleFileSystem fs;
    ASSERT_OK(fs.setAccess("AB:dir/c", kNoRights));
    const TreeContent before = fs.tree();
    const CKPartitionDescriptor header = fs.descriptor();
    const std::pair<const char*, Result> cases[] = {
        {"AB:", Result::AlreadyExists},
        {"AB:file", Result::AlreadyExists},
        {"AB:dir/", Result::AlreadyExists},
        {"AB:dir/c", Result::AlreadyExists},
        {"AB:none/x", Result::NotFound},
        {"AB:file/x", Result::NotADirectory},
        {"AB:seventeen_letters", Result::InvalidArgument},
        {"x", Result::InvalidArgument},
        {"dir/x", Result::InvalidArgument},
        {"AB:CD:x", Result::InvalidArgument},
        {"AB:new:x", byVersion(Result::InvalidArgument, Result::InvalidArgument, Result::NotFound)},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(fs.create(path, EntryKind::File), expected) << path;
        EXPECT_EQ(fs.create(path, EntryKind::Directory), expected) << path;
        EXPECT_EQ(fs.driver().lastError(), expected) << path;
    }
    EXPECT_EQ(fs.descriptor(), header);
    EXPECT_EQ(fs.tree(), before);
}

TEST(Creation, NoEntryIsNamedDotOrDotDot) {
    SampleFileSystem fs;
    const TreeContent before = fs.tree();
    const CKPartitionDescriptor header = fs.descriptor();
    for (const char* path :
         {"AB:.", "AB:..", "AB:./", "AB:../", "AB:dir/.", "AB:dir/..", "AB:dir/./", "AB:dir/../",
          "AB:dir/.//", "AB:dir/a/..", "AB:none/..", "AB:dir/../..", "AB:dir/./.", "AB:dir:.."}) {
        EXPECT_EQ(fs.create(path, EntryKind::File), Result::InvalidArgument) << path;
        EXPECT_EQ(fs.create(path, EntryKind::Directory), Result::InvalidArgument) << path;
        EXPECT_EQ(fs.driver().lastError(), Result::InvalidArgument) << path;
    }
    CKDiskObject object;
    ASSERT_OK(object.setPath("AB:dir/a"));
    for (const char* name : {".", ".."}) {
        EXPECT_EQ(object.rename(name),
                  byVersion(Result::NotSupported, Result::NotSupported, Result::InvalidArgument));
        EXPECT_STREQ(object.fullPath(), "AB:dir/a");
    }
    EXPECT_EQ(fs.descriptor(), header);
    EXPECT_EQ(fs.tree(), before);

    // Dots are a name's own when they are not all of it, and go up inside a path.
    for (const char* path : {"AB:...", "AB:dir/.a", "AB:dir/a.."}) ASSERT_OK(fs.create(path));
    ASSERT_OK(object.setPath("AB:dir/../..."));
    EXPECT_TRUE(object.isAvailable());
}

TEST(Listing, GoesInCreationOrderAndEndsWithAnEmptyRecord) {
    FreshFileSystem fs;
    CKDiskFile root;
    ASSERT_OK(fs.open(root, "AB:", OpenMode::Read));
    const CKObjectInfo untouched = initObjectInfo("untouched", EntryKind::File, kReadOnly);
    CKObjectInfo info = untouched;
    const auto next = [&] { return fs.driver().readNextEntry(info, fs.partition(), root); };
    EXPECT_EQ(next(), Result::NotFound);
    EXPECT_EQ(info, untouched);

    ASSERT_OK(fs.create("AB:z", EntryKind::Directory));
    ASSERT_OK(fs.create("AB:z/inner"));
    fs.addFile("AB:a", randomBytes(70, 1));
    ASSERT_OK(fs.setAccess("AB:a", kNoRights));
    CKObjectInfo z = initObjectInfo("z", EntryKind::Directory, CKAccess::fromFlags(3));
    CKObjectInfo a = initObjectInfo("a", EntryKind::File, kNoRights);
    z.setSize(32);
    a.setSize(70);

    for (int round = 0; round < 2; ++round) {
        for (const CKObjectInfo& expected : {z, a}) {
            ASSERT_OK(next());
            EXPECT_EQ(info, expected);
        }
        EXPECT_EQ(next(), Result::NotFound);
        EXPECT_EQ(info, initObjectInfo("", EntryKind::None, kNoRights));
        EXPECT_EQ(root.position().position, 64U);
        ASSERT_OK(fs.driver().rewind(fs.partition(), root));
    }
    ASSERT_OK(next());
    ASSERT_OK(fs.driver().readFirstEntry(info, fs.partition(), root));
    EXPECT_EQ(info, z);

    EXPECT_EQ(fs.list("AB:z/inner").error(), Result::NotADirectory);
    ASSERT_OK(root.close());
    EXPECT_EQ(next(), Result::NotFound);
}

TEST(Rights, GuardEveryComponentOfAPathAndOutlastARemount) {
    SampleFileSystem fs;
    ASSERT_OK(fs.setAccess("AB:file", kReadOnly));
    ASSERT_OK(fs.setAccess("AB:dir", kReadOnly));
    ASSERT_OK(fs.remount());
    EXPECT_OK(fs.tryOpen("AB:file", OpenMode::Read));
    EXPECT_EQ(fs.tryOpen("AB:file", OpenMode::Write), Result::AccessDenied);
    EXPECT_OK(fs.tryOpen("AB:dir/a", OpenMode::Write));

    ASSERT_OK(fs.setAccess("AB:dir", kWriteOnly));
    EXPECT_EQ(fs.tryOpen("AB:dir/a", OpenMode::Probe), Result::AccessDenied);
    EXPECT_EQ(fs.create("AB:dir/d"), Result::AccessDenied);
    EXPECT_EQ(fs.setAccess("AB:none", kReadOnly), Result::NotFound);

    CKDiskObject object;
    ASSERT_OK(object.setPath("AB:file"));
    EXPECT_EQ(object.getAccess(), kReadOnly);
    ASSERT_OK(object.setPath("AB:dir/a"));
    EXPECT_EQ(object.getAccess(), kNoRights);
    EXPECT_EQ(object.lastError(), Result::AccessDenied);
}

TEST(Rights, TakenAwayThroughAPathCanBeGivenBackThroughIt) {
    SampleFileSystem fs;
    const TreeContent before = fs.tree();
    const std::pair<const char*, CKAccess> cases[] = {
        {"AB:file", kNoRights}, {"AB:file", kWriteOnly}, {"AB:dir", kNoRights},
        {"AB:dir", kWriteOnly}, {"AB:dir/a", kNoRights}, {"AB:dir/b", kWriteOnly},
    };
    for (const auto& [path, rights] : cases) {
        SCOPED_TRACE(path);
        CKDiskObject object;
        ASSERT_OK(object.setPath(path));
        ASSERT_OK(object.setAccess(rights));
        ASSERT_OK(fs.remount());
        EXPECT_EQ(object.getAccess(), rights);
        EXPECT_OK(object.lastError());
        ASSERT_OK(object.setAccess(CKAccess::fromFlags(CKAccess::kReadWrite)));
        ASSERT_OK(fs.remount());
        EXPECT_EQ(object.getAccess(), CKAccess::fromFlags(CKAccess::kReadWrite));
        EXPECT_OK(fs.tryOpen(path, OpenMode::Write));
    }
    EXPECT_EQ(fs.tree(), before);
}

TEST(Rights, AnEntryThatMayNotBeReadIsOutOfReachButForItsRights) {
    SampleFileSystem fs;
    ASSERT_OK(fs.setAccess("AB:file", kWriteOnly));
    ASSERT_OK(fs.setAccess("AB:dir", kWriteOnly));
    ASSERT_OK(fs.remount());
    const TreeContent before = fs.tree();
    for (const char* path : {"AB:file", "AB:dir", "AB:dir/a"}) {
        SCOPED_TRACE(path);
        for (const OpenMode mode : {OpenMode::Probe, OpenMode::Read, OpenMode::Write}) {
            EXPECT_EQ(fs.tryOpen(path, mode), Result::AccessDenied);
        }
        CKDiskFile handle;
        ASSERT_OK(handle.setPath(path));
        EXPECT_FALSE(handle.isAvailable());
        EXPECT_EQ(handle.lastError(), Result::AccessDenied);
        EXPECT_EQ(handle.rename("renamed"),
                  byVersion(Result::NotSupported, Result::NotSupported, Result::AccessDenied));
        EXPECT_EQ(fs.list(path).error(), Result::AccessDenied);
    }
    CKDiskObject partner;
    ASSERT_OK(partner.setPath("AB:dir"));
    CKDiskObject file;
    ASSERT_OK(file.setPath("AB:file"));
    EXPECT_EQ(fs.driver().exchangeNames(fs.partition(), file, partner),
              byVersion(Result::NotSupported, Result::NotSupported, Result::AccessDenied));

    // The rights of an entry below a directory that may not be read are out of reach as well.
    CKDiskObject below;
    ASSERT_OK(below.setPath("AB:dir/a"));
    EXPECT_EQ(below.setAccess(CKAccess::fromFlags(CKAccess::kReadWrite)), Result::AccessDenied);
    EXPECT_EQ(below.getAccess(), kNoRights);
    EXPECT_EQ(below.lastError(), Result::AccessDenied);
    EXPECT_EQ(fs.tree(), before);
}

TEST(Rights, BindAHandleThatIsAlreadyOpen) {
    SampleFileSystem fs;
    CKDiskFile file;
    ASSERT_OK(fs.open(file, "AB:file", OpenMode::Write));
    ASSERT_OK(fs.setAccess("AB:file", kWriteOnly));
    ByteVector buffer(10);
    EXPECT_EQ(fs.read(file, buffer).result, Result::AccessDenied);

    ASSERT_OK(file.setAccess(kReadOnly));
    EXPECT_EQ(fs.write(file, buffer), Result::AccessDenied);
    EXPECT_OK(fs.read(file, buffer).result);

    // V1 asks for no right to truncate.
    EXPECT_EQ(fs.driver().truncate(fs.partition(), file, 5),
              byVersion(Result::Ok, Result::AccessDenied, Result::AccessDenied));
}

TEST(ReadOnlyPartition, RefusesEveryChangeWithoutAWrite) {
    SampleFileSystem fs;
    const TreeContent before = fs.tree();
    fs.remountReadOnly();
    fs.flash().resetCounters();

    CKDiskFile file;
    EXPECT_EQ(fs.open(file, "AB:file", OpenMode::Write), Result::NotWritable);
    ASSERT_OK(file.open(OpenMode::Read));
    EXPECT_EQ(fs.write(file, fs.fileBytes), Result::NotWritable);
    EXPECT_EQ(fs.driver().truncate(fs.partition(), file, 0), Result::NotWritable);
    EXPECT_EQ(file.setAccess(kNoRights), Result::NotWritable);
    EXPECT_EQ(file.rename("other"),
              byVersion(Result::NotSupported, Result::NotSupported, Result::NotWritable));
    EXPECT_EQ(fs.create("AB:new"),
              byVersion(Result::InvalidArgument, Result::NotWritable, Result::NotWritable));

    ASSERT_OK(fs.rig().disk().flushSectors());
    EXPECT_EQ(fs.flash().counters().programs(), 0U);
    EXPECT_EQ(fs.tree(), before);
}

TEST(Removal, IsNotSupportedAndSaysSo) {
    SampleFileSystem fs;
    const TreeContent before = fs.tree();
    CKDiskObject object;
    ASSERT_OK(object.setPath("AB:file"));
    EXPECT_EQ(object.remove(), Result::NotSupported);

    ASSERT_EQ(fs.tryOpen("AB:none"), Result::NotFound);
    EXPECT_EQ(fs.driver().remove(fs.partition(), "AB:file"), Result::NotSupported);
    EXPECT_EQ(fs.driver().lastError(),
              byVersion(Result::NotSupported, Result::NotFound, Result::NotFound));
    EXPECT_EQ(fs.tree(), before);
}

TEST(Removal, IsBusyForEveryObjectWhileTheEntryIsHeldForWriting) {
    SampleFileSystem fs;
    CKDiskFile writer;
    ASSERT_OK(fs.open(writer, "AB:file", OpenMode::Write));
    const auto created = fs.driver().createFile(fs.partition(), "AB:dir/new");
    ASSERT_TRUE(created);
    for (const char* path : {"AB:file", "AB:dir/new"}) {
        CKDiskObject other;
        ASSERT_OK(other.setPath(path));
        EXPECT_EQ(other.remove(), Result::Busy) << path;
        EXPECT_EQ(other.lastError(), Result::Busy) << path;
    }
    EXPECT_EQ(writer.remove(), Result::Busy);

    ASSERT_OK(writer.close());
    ASSERT_OK(fs.driver().close(fs.partition(), *created));
    CKDiskObject other;
    ASSERT_OK(other.setPath("AB:file"));
    EXPECT_EQ(other.remove(), Result::NotSupported);
}

// A writer that comes after a reader leaves the node shared, also once the reader has gone, so the
// removal's read is let in, and the driver answers.
TEST(Removal, GoesOnToTheDriverWhereAWriterWasAdmittedBesideAReader) {
    SampleFileSystem fs;
    const TreeContent before = fs.tree();
    CKDiskFile reader;
    CKDiskFile writer;
    ASSERT_OK(fs.open(reader, "AB:file", OpenMode::Read));
    ASSERT_OK(fs.open(writer, "AB:file", OpenMode::Write));
    for (const bool readerOpen : {true, false}) {
        if (!readerOpen) {
            ASSERT_OK(reader.close());
        }
        CKDiskObject other;
        ASSERT_OK(other.setPath("AB:file"));
        EXPECT_EQ(other.remove(), Result::NotSupported) << readerOpen;
        EXPECT_EQ(other.lastError(), Result::NotSupported) << readerOpen;
    }

    ASSERT_OK(writer.close());
    EXPECT_EQ(fs.tree(), before);
}

// With the root's count full, no entry opens any more, and each is there all the same.
TEST(Removal, IsBusyForEveryObjectWhileTheEntriesAreOpenedAsOftenAsTheyCanBe) {
    SampleFileSystem fs;
    std::array<CKDiskFile, 254> handles;
    for (CKDiskFile& handle : handles) ASSERT_OK(fs.open(handle, "AB:file", OpenMode::Read));
    for (const char* path : {"AB:file", "AB:dir/a"}) {
        CKDiskObject other;
        ASSERT_OK(other.setPath(path));
        EXPECT_EQ(other.remove(), Result::Busy) << path;
        EXPECT_EQ(other.lastError(), Result::Busy) << path;
    }

    ASSERT_OK(handles[0].close());
    CKDiskObject other;
    ASSERT_OK(other.setPath("AB:file"));
    EXPECT_EQ(other.remove(), Result::NotSupported);
}

}  // namespace
}  // namespace fs_testing
