#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fs/Entries.h"
#include "fs/PageLists.h"
#include "fs/Version.h"
#include "support/MemoryFileSystem.h"

#define ASSERT_OK(step) ASSERT_EQ(step, Result::Ok)
#define EXPECT_OK(step) EXPECT_EQ(step, Result::Ok)

namespace fs_testing {

using namespace support;
using namespace VHQ;
using namespace VTR;

inline constexpr CKAccess kNoRights;
inline constexpr CKAccess kReadOnly = CKAccess::fromFlags(CKAccess::kRead);
inline constexpr CKAccess kWriteOnly = CKAccess::fromFlags(CKAccess::kWrite);

// A formatted and mounted file system whose pages a test can look into and damage. It must end with
// every page buffer back in the cache, and with no node open but the root.
class FreshFileSystem : public MemoryFileSystem {
public:
    explicit FreshFileSystem(const FileSystemSetup& setup = {versionUnderTest()});
    FreshFileSystem(const FreshFileSystem&) = delete;
    FreshFileSystem& operator=(const FreshFileSystem&) = delete;
    ~FreshFileSystem();

    using MemoryFileSystem::read;
    using MemoryFileSystem::write;
    ReadOutcome read(CKDiskFile& file, Bytes buffer);
    Result write(CKDiskFile& file, ConstBytes data);

    void addFile(const std::string& path, ConstBytes bytes);
    Result setAccess(const std::string& path, CKAccess rights);
    void remountReadOnly();

    // What an open of the path answers.
    Result tryOpen(std::string_view path, OpenMode mode = OpenMode::Read);

    // The content, which must be readable.
    TreeContent tree();
    ByteVector bytesOf(const std::string& path);

    CKPartitionDescriptor& descriptor() { return *partition().descriptor(); }
    Reference entryOf(const std::string& path);
    std::vector<Reference> indexEntriesOf(const std::string& path);
    std::vector<PageNumber> listOf(PageType type);
    PageNumber placeOf(PageNumber logical);
    PageImage imageOf(PageNumber logical);

    // These go past the file system and leave a valid checksum.
    void editHeader(PageNumber logical, const std::function<void(PageHeader)>& change);
    void editEntry(Reference entry, const std::function<void(DirectoryEntry)>& change);
    void editIndexEntry(Reference entry, const std::function<void(IndexEntry)>& change);

private:
    std::unique_ptr<PartitionPages> pages();
};

// Holds the empty files "dir/a", "dir/b" and "dir/c", and "file" with three index entries' worth
// of bytes.
class SampleFileSystem : public FreshFileSystem {
public:
    explicit SampleFileSystem(const FileSystemSetup& setup = {versionUnderTest()});

    const ByteVector fileBytes = randomBytes(1000, 1);
};

// The one of three answers that belongs to the version under test.
template <typename T>
T byVersion(T v1, T v2, T v3) {
    if (versionUnderTest() == kFileSystemV1) return v1;
    return versionUnderTest() == kFileSystemV2 ? v2 : v3;
}

}  // namespace fs_testing
