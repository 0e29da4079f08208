#include "fs/SampleFileSystem.h"

namespace fs_testing {
namespace {

ByteVector partOf(ConstBytes bytes, std::size_t first, std::size_t count) {
    return copyOf(bytes.subspan(first, count));
}

TEST(FileData, AReadOrSeekBeyondTheEndIsRefusedWholeAndMovesNothing) {
    SampleFileSystem fs;
    CKDiskFile file;
    ASSERT_OK(fs.open(file, "AB:file", OpenMode::Read));
    ASSERT_OK(file.seek(5, SeekOrigin::End));

    ByteVector buffer(6, 0xAA);
    const ReadOutcome refused = fs.read(file, buffer);
    EXPECT_EQ(refused.result,
              byVersion(Result::InvalidArgument, Result::BeyondEnd, Result::BeyondEnd));
    EXPECT_EQ(refused.count, byVersion(0U, 5U, 5U));
    EXPECT_EQ(buffer, ByteVector(6, 0xAA));
    EXPECT_EQ(file.seek(1001, SeekOrigin::Start), Result::BeyondEnd);
    EXPECT_EQ(file.seek(1001, SeekOrigin::End), Result::BeyondEnd);

    buffer.pop_back();
    EXPECT_EQ(fs.read(file, buffer).count, 5U);
    EXPECT_EQ(buffer, partOf(fs.fileBytes, 995, 5));
}

TEST(FileData, EmptyRequestsAndATruncationToNoLessChangeNothing) {
    SampleFileSystem fs;
    CKDiskFile file;
    ASSERT_OK(fs.open(file, "AB:file", OpenMode::Write));
    const Result empty = byVersion(Result::InvalidArgument, Result::Ok, Result::Ok);
    EXPECT_EQ(fs.read(file, {}).result, empty);
    EXPECT_EQ(fs.write(file, {}), empty);

    EXPECT_OK(fs.driver().truncate(fs.partition(), file, 1000));
    EXPECT_OK(fs.driver().truncate(fs.partition(), file, 5000));
    EXPECT_EQ(file.position().position, byVersion(0U, 1000U, 1000U));
    ASSERT_OK(file.close());
    EXPECT_EQ(fs.bytesOf("AB:file"), fs.fileBytes);
}

TEST(FileData, ADirectoryAndAClosedHandleHaveNone) {
    SampleFileSystem fs;
    const TreeContent before = fs.tree();
    const Result noFile = byVersion(Result::InvalidArgument, Result::WrongKind, Result::WrongKind);
    CKDiskFile directory;
    CKDiskFile closed;
    ASSERT_OK(fs.open(directory, "AB:dir", OpenMode::Read));
    ByteVector buffer(10);
    for (CKDiskFile* handle : {&directory, &closed}) {
        EXPECT_EQ(fs.read(*handle, buffer).result, noFile);
        EXPECT_EQ(fs.write(*handle, buffer), noFile);
    }
    EXPECT_EQ(fs.driver().truncate(fs.partition(), directory, 0), noFile);
    EXPECT_EQ(fs.driver().truncate(fs.partition(), closed, 0), Result::NotOpen);
    EXPECT_EQ(fs.driver().seek(fs.partition(), directory, 32), Result::WrongKind);
    EXPECT_EQ(fs.driver().seek(fs.partition(), closed, 0),
              byVersion(Result::NotOpen, Result::WrongKind, Result::WrongKind));
    EXPECT_EQ(fs.tree(), before);
}

TEST(FileData, RequestsOfMoreThanSixteenBitsAreServedWhole) {
    FreshFileSystem fs({versionUnderTest(), kAT45DB041, 2000});
    ASSERT_OK(fs.create("AB:big"));
    CKDiskFile file;
    ASSERT_OK(fs.open(file, "AB:big", OpenMode::Write));
    for (const std::uint32_t length : {65536, 70001}) {
        const ByteVector data = randomBytes(length, length);
        ASSERT_OK(file.seek(0, SeekOrigin::Start));
        ASSERT_OK(fs.write(file, data));
        EXPECT_EQ(file.size(), length);

        ByteVector buffer(length);
        ASSERT_OK(file.seek(0, SeekOrigin::Start));
        EXPECT_EQ(fs.read(file, buffer).count, length);
        EXPECT_TRUE(buffer == data);
    }
}

TEST(TwoHandles, EachFindsItsPlaceAgainAfterTheOtherHasResizedTheFile) {
    SampleFileSystem fs;
    CKDiskFile reader;
    CKDiskFile writer;
    ASSERT_OK(fs.open(reader, "AB:dir/a", OpenMode::Read));
    ASSERT_OK(fs.open(writer, "AB:dir/a", OpenMode::Write));

    // The reader stands at the end of nothing, and then at the end of a full index entry.
    const ByteVector data = randomBytes(768, 2);
    ByteVector buffer(384);
    for (const std::size_t first : {0, 384}) {
        ASSERT_OK(fs.write(writer, partOf(data, first, 384)));
        ASSERT_OK(fs.read(reader, buffer).result);
        EXPECT_EQ(buffer, partOf(data, first, 384));
    }

    // The units that it stood on go to another file.
    ASSERT_OK(fs.driver().truncate(fs.partition(), writer, 40));
    ASSERT_OK(fs.write("AB:dir/b", 0, fs.fileBytes));
    ASSERT_OK(fs.write(reader, partOf(data, 40, 60)));
    EXPECT_EQ(reader.position().position, 100U);
    EXPECT_EQ(fs.bytesOf("AB:dir/a"), partOf(data, 0, 100));
    EXPECT_EQ(fs.bytesOf("AB:dir/b"), fs.fileBytes);

    // The size comes back to what it was, with other units.
    ASSERT_OK(reader.seek(50, SeekOrigin::Start));
    ASSERT_OK(fs.driver().truncate(fs.partition(), writer, 0));
    ASSERT_OK(fs.write("AB:dir/c", 0, fs.fileBytes));
    ASSERT_OK(fs.write(writer, partOf(data, 200, 100)));
    buffer.resize(50);
    ASSERT_OK(fs.read(reader, buffer).result);
    EXPECT_EQ(buffer, partOf(data, 250, 50));
}

}  // namespace
}  // namespace fs_testing
