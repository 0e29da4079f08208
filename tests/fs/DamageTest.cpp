#include "fs/SampleFileSystem.h"

namespace fs_testing {
namespace {

constexpr Reference kBeyondPartition = makeAddress(8000);

Reference firstUnitOf(SampleFileSystem& fs) {
    const Reference entry = fs.indexEntriesOf("AB:file").front();
    PageImage page = fs.imageOf(entry.page());
    return IndexEntry(page, entry.slot()).getBlockAddress(0);
}

TEST(Damage, ABrokenSiblingChainEndsLookupListingAndCreation) {
    const std::pair<const char*, std::function<Reference(SampleFileSystem&)>> successors[] = {
        {"itself", [](auto& fs) { return fs.entryOf("AB:dir/c"); }},
        {"the first sibling", [](auto& fs) { return fs.entryOf("AB:dir/a"); }},
        {"a free slot", [](auto&) { return makeAddress(0, 7); }},
        {"a data unit", firstUnitOf},
        {"no page", [](auto&) { return kBeyondPartition; }},
    };
    for (const auto& [what, successorIn] : successors) {
        SCOPED_TRACE(what);
        SampleFileSystem fs;
        const Reference next = successorIn(fs);
        fs.editEntry(fs.entryOf("AB:dir/c"),
                     [next](DirectoryEntry last) { last.setEntryNextSibling(next); });
        EXPECT_EQ(fs.tryOpen("AB:dir/none"), Result::Damaged);
        EXPECT_EQ(fs.list("AB:dir").error(), Result::Damaged);
        EXPECT_EQ(fs.create("AB:dir/d"), Result::Damaged);
        EXPECT_OK(fs.tryOpen("AB:dir/c"));
    }
}

TEST(Damage, ADirectoryThatIsItsOwnFirstEntryIsNotEntered) {
    SampleFileSystem fs;
    const Reference directory = fs.entryOf("AB:dir");
    fs.editEntry(directory, [directory](DirectoryEntry entry) { entry.setFirstChild(directory); });
    EXPECT_EQ(fs.tryOpen("AB:dir/dir"), Result::Damaged);
}

TEST(Damage, ABrokenIndexChainEndsReadsWritesAndTruncations) {
    using Chain = std::vector<Reference>;
    const std::pair<const char*, void (*)(IndexEntry, const Chain&)> cases[] = {
        {"ends early", [](IndexEntry entry, const Chain&) { entry.setNext(kNil); }},
        {"a circle", [](IndexEntry entry, const Chain& chain) { entry.setNext(chain[0]); }},
        {"itself next", [](IndexEntry entry, const Chain& chain) { entry.setNext(chain[1]); }},
        {"no link back", [](IndexEntry entry, const Chain&) { entry.setPrevious(kNil); }},
        {"no page next", [](IndexEntry entry, const Chain&) { entry.setNext(kBeyondPartition); }},
        {"no unit", [](IndexEntry entry, const Chain&) { entry.setBlockAddress(5, kNil); }},
        {"unit on no page",
         [](IndexEntry entry, const Chain&) { entry.setBlockAddress(5, kBeyondPartition); }},
        {"unit on a directory page",
         [](IndexEntry entry, const Chain&) { entry.setBlockAddress(5, makeAddress(0, 1)); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.first);
        SampleFileSystem fs;
        const Chain chain = fs.indexEntriesOf("AB:file");
        fs.editIndexEntry(chain.at(1), [&](IndexEntry middle) { test.second(middle, chain); });
        EXPECT_EQ(fs.read("AB:file").error(), Result::Damaged);
        EXPECT_EQ(fs.write("AB:file", 0, fs.fileBytes), Result::Damaged);
        EXPECT_EQ(fs.truncate("AB:file", 0), Result::Damaged);
        EXPECT_OK(fs.tryOpen("AB:dir/c"));
        EXPECT_EQ(fs.check(), Finding::Consistent);
    }
}

TEST(Damage, ASizeOrAFirstIndexEntryThatCannotBeIsNoticed) {
    SampleFileSystem fs;
    const Reference entry = fs.entryOf("AB:file");
    const Reference second = fs.indexEntriesOf("AB:file").at(1);
    fs.editEntry(entry, [](DirectoryEntry stored) {
        CKObjectInfo info = stored.info();
        info.setSize(UINT32_MAX);
        stored.setInfo(info);
    });
    EXPECT_EQ(fs.write("AB:file", UINT32_MAX, fs.fileBytes), Result::Damaged);

    for (const Reference first : {kNil, kBeyondPartition, second}) {
        fs.editEntry(entry, [first](DirectoryEntry stored) { stored.setFirstChild(first); });
        CKDiskFile file;
        EXPECT_EQ(fs.open(file, "AB:file", OpenMode::Read), Result::Damaged);
    }
}

// Until the handle goes, a node that it kept would hold the partition mounted.
TEST(Damage, AFileThatCannotBeRewoundIsNotLeftOpen) {
    const std::pair<const char*, void (*)(SampleFileSystem&)> cases[] = {
        {"no first index entry",
         [](SampleFileSystem& fs) {
             fs.editEntry(fs.entryOf("AB:file"),
                          [](DirectoryEntry entry) { entry.setFirstChild(kNil); });
         }},
        {"index and data pages spoilt",
         [](SampleFileSystem& fs) {
             const PageNumber data = firstUnitOf(fs).page();
             fs.spoilChecksum(fs.placeOf(fs.indexEntriesOf("AB:file").front().page()));
             fs.spoilChecksum(fs.placeOf(data));
         }},
    };
    for (const auto& [what, damage] : cases) {
        SCOPED_TRACE(what);
        SampleFileSystem fs;
        damage(fs);
        for (const OpenMode mode : {OpenMode::Read, OpenMode::Write}) {
            CKDiskFile file;
            EXPECT_TRUE(failed(fs.open(file, "AB:file", mode)));
            EXPECT_EQ(file.node(), nullptr);
            EXPECT_OK(fs.unmount());
            EXPECT_OK(fs.mount());
            EXPECT_EQ(file.close(), Result::NotOpen);
        }
    }
}

TEST(Damage, AUnitThatWouldReachBeyondItsPageIsNotTouched) {
    SampleFileSystem fs({.typeId = versionUnderTest(), .unitBytes = 256});
    const Reference lastSlot = makeAddress(firstUnitOf(fs).page(), 7);
    fs.editIndexEntry(fs.indexEntriesOf("AB:file").front(),
                      [lastSlot](IndexEntry entry) { entry.setBlockAddress(1, lastSlot); });
    EXPECT_EQ(fs.read("AB:file").error(), Result::Damaged);
    EXPECT_EQ(fs.write("AB:file", 0, fs.fileBytes), Result::Damaged);
}

TEST(Damage, APageThatFailsItsChecksumIsNotDelivered) {
    SampleFileSystem fs;
    fs.spoilChecksum(fs.placeOf(firstUnitOf(fs).page()));
    EXPECT_EQ(fs.read("AB:file").error(),
              byVersion(Result::Damaged, Result::CheckFailed, Result::CheckFailed));

    fs.spoilChecksum(fs.placeOf(0));
    EXPECT_EQ(fs.tryOpen("AB:file"),
              byVersion(Result::MediumError, Result::CheckFailed, Result::CheckFailed));
    EXPECT_EQ(fs.partition().lastError(), Result::CheckFailed);
    EXPECT_EQ(fs.list("AB:").error(), Result::Damaged);
}

TEST(Damage, ABrokenListStopsAnAllocationShortOfOtherFiles) {
    const std::pair<const char*, void (*)(SampleFileSystem&)> cases[] = {
        {"free list in a circle",
         [](SampleFileSystem& fs) {
             const auto list = fs.listOf(PageType::Free);
             fs.editHeader(list.at(2),
                           [&](PageHeader page) { page.setNext(makeAddress(list[0])); });
         }},
        {"free list runs into a file",
         [](SampleFileSystem& fs) {
             const Reference used = makeAddress(firstUnitOf(fs).page());
             fs.editHeader(fs.listOf(PageType::Free).at(2),
                           [used](PageHeader page) { page.setNext(used); });
         }},
        {"free list leaves the partition",
         [](SampleFileSystem& fs) {
             fs.editHeader(fs.listOf(PageType::Free).at(2),
                           [](PageHeader page) { page.setNext(kBeyondPartition); });
         }},
        {"index page heads the data list",
         [](SampleFileSystem& fs) { fs.descriptor().dataHead = fs.descriptor().indexHead; }},
        {"no page heads the index list",
         [](SampleFileSystem& fs) { fs.descriptor().indexHead = kBeyondPartition; }},
    };
    for (const auto& [what, damage] : cases) {
        SCOPED_TRACE(what);
        SampleFileSystem fs;
        damage(fs);
        EXPECT_EQ(fs.write("AB:dir/a", 0, randomBytes(3000, 2)), Result::Damaged);
        EXPECT_EQ(fs.bytesOf("AB:file"), fs.fileBytes);
    }
}

TEST(Damage, TheRootEntrysSlotIsNeverHandedOut) {
    SampleFileSystem fs;
    const TreeContent before = fs.tree();
    fs.editHeader(0, [](PageHeader page) { page.setSlotBitmap(page.slotBitmap() & ~1); });
    EXPECT_EQ(fs.create("AB:new"), Result::Damaged);
    EXPECT_EQ(fs.tree(), before);
}

// Has at least three pages in each list.
class Checker : public testing::Test {
protected:
    Checker() {
        for (int number = 0; number < 18; ++number) {
            fs.addFile("AB:" + std::to_string(number), randomBytes(40, number));
        }
    }

    IKPartitionChecker& checker() { return fs.driver().getPartitionChecker(); }

    // The finding while a page's header is changed.
    Finding checkWith(PageNumber page, const std::function<void(PageHeader)>& change) {
        const PageNumber place = fs.placeOf(page);
        const PageImage sound = fs.imageOf(page);
        fs.editHeader(page, change);
        const Finding finding = fs.check();
        fs.editStoredPage(place, [&](PageBytes bytes) { std::ranges::copy(sound, bytes.begin()); });
        return finding;
    }

    SampleFileSystem fs;
};

TEST_F(Checker, NamesTheListThatIsBroken) {
    const std::pair<PageType, Finding> lists[] = {
        {PageType::Free, Finding::FreeListBroken},
        {PageType::Index, Finding::IndexListBroken},
        {PageType::Directory, Finding::DirectoryListBroken},
        {PageType::Data, Finding::DataListBroken},
    };
    for (const auto& [type, broken] : lists) {
        SCOPED_TRACE(broken);
        const std::vector<PageNumber> list = fs.listOf(type);
        ASSERT_GE(list.size(), 3U);
        const Reference head = makeAddress(list.front());
        const std::pair<PageNumber, std::function<void(PageHeader)>> damages[] = {
            {list.front(), [](PageHeader page) { page.setPagePrevious(makeAddress(9)); }},
            {list.front(), [](PageHeader page) { page.setNext(kBeyondPartition); }},
            {list[1], [](PageHeader page) { page.setPagePrevious(kBeyondPartition); }},
            {list[1], [](PageHeader page) { page.setType(PageType::System); }},
            {list[1], [head](PageHeader page) { page.setNext(head); }},
            {list[1], [](PageHeader page) { page.setNext(kNil); }},
            {list.back(), [](PageHeader page) { page.setNext(makeAddress(9)); }},
        };
        for (const auto& damage : damages) {
            EXPECT_EQ(checkWith(damage.first, damage.second), broken) << &damage - damages;
        }

        Reference& tail = listEnds(fs.descriptor(), type).tail;
        const Reference sound = tail;
        for (const Reference wrong : {head, kBeyondPartition}) {
            tail = wrong;
            EXPECT_EQ(fs.check(), broken);
        }
        tail = sound;
        EXPECT_EQ(fs.check(), Finding::Consistent);
    }
}

// Page 0 stands in the directory list, so a link to it there need not end the list. V1 puts a
// directory page that it takes at the head and a full one at the tail, so page 0 follows no page
// but the head: behind another one, such a link ends the list before its tail.
TEST_F(Checker, PageZeroFollowsAPageBehindTheDirectoryListsHeadOnlyBeyondV1) {
    for (int number = 18; number < 32; ++number)
        ASSERT_OK(fs.create("AB:" + std::to_string(number)));
    std::vector<PageNumber> order = fs.listOf(PageType::Directory);
    ASSERT_GE(order.size(), 4U);
    std::erase(order, kRootReference.page());
    order.insert(order.begin() + 2, kRootReference.page());

    for (std::size_t index = 0; index < order.size(); ++index) {
        const PageNumber previous = index == 0 ? kNil.page() : order[index - 1];
        const PageNumber next = index + 1 == order.size() ? kNil.page() : order[index + 1];
        fs.editHeader(order[index], [&](PageHeader page) {
            page.setPagePrevious(makeAddress(previous));
            page.setNext(makeAddress(next));
        });
    }
    fs.descriptor().directoryHead = makeAddress(order.front());
    fs.descriptor().directoryTail = makeAddress(order.back());
    EXPECT_EQ(fs.check(),
              byVersion(Finding::DirectoryListBroken, Finding::Consistent, Finding::Consistent));
}

TEST_F(Checker, TellsOfAnUnlistedPageLastAndOfTheListsInTheirOrder) {
    const std::vector<PageNumber> free = fs.listOf(PageType::Free);
    const PageNumber lastButOne = free.at(free.size() - 2);
    fs.editHeader(lastButOne, [](PageHeader page) { page.setNext(kNil); });
    fs.descriptor().freeTail = makeAddress(lastButOne);
    EXPECT_EQ(fs.check(), Finding::UnclaimedPage);

    const std::pair<PageType, Finding> eachBeforeTheLast[] = {
        {PageType::Index, Finding::IndexListBroken},
        {PageType::Data, Finding::DataListBroken},
        {PageType::Directory, Finding::DirectoryListBroken},
        {PageType::Free, Finding::FreeListBroken},
    };
    for (const auto& [type, broken] : eachBeforeTheLast) {
        listEnds(fs.descriptor(), type).head = kBeyondPartition;
        EXPECT_EQ(fs.check(), broken);
    }
}

TEST_F(Checker, NeedsAPartitionWithADiskAndADescriptorOfItsType) {
    EXPECT_EQ(checker().check(nullptr), Finding::NoPartition);
    CKPartition withoutDisk(nullptr, &fs.driver());
    EXPECT_EQ(checker().check(&withoutDisk), Finding::NoDisk);
    CKPartition other(&fs.rig().disk(), &fs.driver());
    EXPECT_EQ(checker().check(&other), Finding::NoDescriptor);

    CKPartitionDescriptor descriptor = fs.descriptor();
    descriptor.typeId = byVersion(kFileSystemV2, kFileSystemV3, kFileSystemV1);
    other.setDescriptor(&descriptor);
    EXPECT_EQ(checker().check(&other), Finding::WrongFileSystem);
    EXPECT_EQ(fs.check(), Finding::Consistent);
}

TEST_F(Checker, VerifiesOnlyWhatReadsAndChecksWhetherMountedOrNot) {
    EXPECT_TRUE(checker().verify(fs.partition()));
    const PageNumber dataPage = fs.listOf(PageType::Data).back();
    fs.editHeader(dataPage, [](PageHeader page) { page.setType(PageType::Index); });
    EXPECT_FALSE(checker().verify(fs.partition()));
    fs.editHeader(dataPage, [](PageHeader page) { page.setType(PageType::Data); });

    ASSERT_OK(fs.unmount());
    EXPECT_TRUE(checker().verify(fs.partition()));
    fs.spoilChecksum(fs.placeOf(dataPage));
    EXPECT_FALSE(checker().verify(fs.partition()));
    EXPECT_EQ(fs.partition().lastError(), Result::CheckFailed);
    EXPECT_EQ(fs.check(), Finding::DataListBroken);
}

}  // namespace
}  // namespace fs_testing
