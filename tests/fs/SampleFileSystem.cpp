/*
 * Gives a test a mounted file system in memory, ordinary operations that also check the driver's
 * last error, and ways round the driver to the pages underneath. Inspection starts from a path,
 * which is turned into the reference of its directory entry, and the index chain is followed from
 * there. References and lists carry logical page numbers, while edits of the flash need the
 * physical place, so the edit helpers translate first. The page view behind this is built anew for
 * each call and kept by none.
 */
#include "fs/SampleFileSystem.h"

#include "fs/v1/V1Volume.h"
#include "fs/v2/V2Pages.h"
#include "fs/v3/V3Pages.h"
#include "volume/CKDOS.h"

namespace fs_testing {

FreshFileSystem::FreshFileSystem(const FileSystemSetup& setup) : MemoryFileSystem(setup) {
    // A constructor cannot contain an ASSERT macro, because that returns a value expression, so a
    // failed format is recorded and construction goes on.
    EXPECT_OK(formatAndMount());
}

FreshFileSystem::~FreshFileSystem() {
    // A page lease or node that a test still holds shows up here, so handles must be gone before
    // the fixture is.
    EXPECT_EQ(CKDOS::instance().sharedPageBuffers().count(), 128U);
    // The root is null when no tree is mounted, and then there are no nodes to count.
    if (const CKDirectoryNode* root = partition().root()) {
        EXPECT_EQ(root->openCount(), 1);
        EXPECT_THAT(root->children(), testing::IsEmpty());
    }
}

ReadOutcome FreshFileSystem::read(CKDiskFile& file, Bytes buffer) {
    const ReadOutcome outcome = driver().read(partition(), file, buffer);
    EXPECT_EQ(driver().lastError(), outcome.result);
    return outcome;
}

Result FreshFileSystem::write(CKDiskFile& file, ConstBytes data) {
    const Result written = driver().write(partition(), file, data);
    EXPECT_EQ(driver().lastError(), written);
    return written;
}

void FreshFileSystem::addFile(const std::string& path, ConstBytes bytes) {
    // A failed ASSERT leaves only this function. The write is skipped, but the calling test runs
    // on.
    ASSERT_OK(create(path));
    ASSERT_OK(write(path, 0, bytes));
}

Result FreshFileSystem::setAccess(const std::string& path, CKAccess rights) {
    CKDiskObject object;
    RETURN_IF_FAILED(object.setPath(path.c_str()));
    return object.setAccess(rights);
}

void FreshFileSystem::remountReadOnly() {
    ASSERT_OK(unmount());
    ASSERT_OK(mount(false));
}

Result FreshFileSystem::tryOpen(std::string_view path, OpenMode mode) {
    const auto node = driver().open(partition(), path, mode);
    EXPECT_EQ(driver().lastError(), node.error());
    // A successful open is closed at once, so the answer of that close is returned and no node
    // stays open.
    return node ? driver().close(partition(), *node) : node.error();
}

TreeContent FreshFileSystem::tree() {
    const auto found = content();
    EXPECT_OK(found.error());
    return found.valueOr({});
}

ByteVector FreshFileSystem::bytesOf(const std::string& path) {
    const auto found = read(path);
    EXPECT_OK(found.error());
    return found.valueOr({});
}

std::unique_ptr<PartitionPages> FreshFileSystem::pages() {
    CKPartition& own = partition();
    switch (descriptor().typeId) {
        case kFileSystemV1: return std::make_unique<V1Pages>(own);
        case kFileSystemV2:
            // The layout is dereferenced unchecked, so the partition must have a page count that
            // V2 accepts.
            return std::make_unique<V2MappedPages>(own, *V2Layout::of(own.getPageCount()));
        default: return std::make_unique<V3Pages>(own, *V3Layout::of(own));
    }
}

Reference FreshFileSystem::entryOf(const std::string& path) {
    CKDiskFile file;
    CKPCErrorManager::require(!failed(open(file, path, OpenMode::Probe)));
    return driver().getNodeAddress(partition(), *file.node());
}

std::vector<Reference> FreshFileSystem::indexEntriesOf(const std::string& path) {
    const Reference entry = entryOf(path);
    // Each reference names a page and a slot, and the page is loaded again for every link because
    // the chain may cross pages. The walk ends at kNil, so the chain must be intact. A file
    // without index entries gives an empty vector.
    PageImage page = imageOf(entry.page());
    std::vector<Reference> chain;
    for (Reference next = firstChildOf(page, entry.slot()); next != kNil;) {
        chain.push_back(next);
        page = imageOf(next.page());
        next = IndexEntry(page, next.slot()).next();
    }
    return chain;
}

std::vector<PageNumber> FreshFileSystem::listOf(PageType type) {
    std::vector<PageNumber> list;
    // The temporary page view lives until the whole expression ends, which covers the walk and its
    // callback.
    EXPECT_OK(PageLists(*pages()).forEachPage(type, [&list](PageLease page) {
        list.push_back(page.buffer().logicalPage);
        return Result::Ok;
    }));
    return list;
}

PageNumber FreshFileSystem::placeOf(PageNumber logical) {
    return *pages()->lookupPhysical(logical);
}

PageImage FreshFileSystem::imageOf(PageNumber logical) {
    // The image is returned by value, since the lease on its buffer ends with this statement.
    return pages()->readLogicalPage(logical)->buffer().image;
}

void FreshFileSystem::editHeader(PageNumber logical,
                                 const std::function<void(PageHeader)>& change) {
    editStoredPage(placeOf(logical), [&](PageBytes page) { change(PageHeader(page)); });
}

void FreshFileSystem::editEntry(Reference entry,
                                const std::function<void(DirectoryEntry)>& change) {
    editStoredPage(placeOf(entry.page()),
                   [&](PageBytes page) { change(DirectoryEntry(page, entry.slot())); });
}

void FreshFileSystem::editIndexEntry(Reference entry,
                                     const std::function<void(IndexEntry)>& change) {
    editStoredPage(placeOf(entry.page()),
                   [&](PageBytes page) { change(IndexEntry(page, entry.slot())); });
}

SampleFileSystem::SampleFileSystem(const FileSystemSetup& setup) : FreshFileSystem(setup) {
    EXPECT_OK(create("AB:dir", EntryKind::Directory));
    // The directory has to exist before the files in it. fileBytes is ready by now, as member
    // initializers run before this body.
    for (const char* path : {"AB:dir/a", "AB:dir/b", "AB:dir/c"}) EXPECT_OK(create(path));
    addFile("AB:file", fileBytes);
}

}  // namespace fs_testing
