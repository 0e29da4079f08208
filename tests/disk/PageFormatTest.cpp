/*
 * Pins the bytes of page headers, packed references, sequence numbers and object info. The tests
 * work on plain memory, without a disk. The expected bytes are written out, so a change of the
 * layout fails here even if reading and writing still agree with each other.
 */
#include "DiskTesting.h"

namespace disk_testing {
namespace {

TEST(PageFormat, InitPageSetsTheHeaderAndDataOfEachType) {
    const struct {
        PageType type;
        bool setLinks;
        ByteVector header;
        std::uint8_t data;
    } cases[] = {
        {PageType::Directory, true, {0, 2, 0x12, 0x34, 0x12, 0x34}, 0},
        {PageType::Data, false, {0, 4, 0xAA, 0xAA, 0xAA, 0xAA}, 0},
        {PageType::Free, true, {0, 3, 0x12, 0x34, 0x12, 0x34}, 0xAA},
        {PageType::System, true, {0, 5, 0, 0, 0, 0}, 0xFF},
        {PageType::Recycled, true, {0, 6, 0xAA, 0xAA, 0xAA, 0xAA}, 0xAA},
        {PageType::Erased, true, {0, 0xFF, 0x12, 0x34, 0x12, 0x34}, 0xFF},
    };
    for (const auto& test : cases) {
        PageImage page;
        // The pattern shows what initPage leaves alone: 0xAA in a case above means untouched, as
        // for links that were not asked for.
        page.fill(0xAA);
        initPage(page, test.type, Reference(0x1234), test.setLinks);
        EXPECT_EQ(copyOf(Bytes(page).first(6)), test.header);
        EXPECT_EQ(copyOf(dataArea(page)), ByteVector(256, test.data));
        EXPECT_EQ(PageHeader(page).type(), test.type);
    }
}

TEST(PageFormat, ARecycledPageKeepsItsLinkAroundItsType) {
    PageImage page{};
    initPage(page, PageType::Recycled);
    PageHeader(page).setStackLink(0x1ABC);
    // Byte 0 has the low byte of the link. Byte 1 has its upper five bits above the three of the
    // type: 0x1A << 3 | 6 is 0xD6.
    EXPECT_EQ(copyOf(Bytes(page).first(2)), (ByteVector{0xBC, 0x1A << 3 | 6}));
    EXPECT_EQ(PageHeader(page).stackLink(), 0x1ABC);
    EXPECT_EQ(PageHeader(page).type(), PageType::Recycled);
}

TEST(PageFormat, ReferencesReach8192PagesOfEightSlots) {
    // 8191 * 8 + 7 is 65535, the largest 16-bit value.
    EXPECT_EQ(makeAddress(8191, 7).value(), 0xFFFF);
    EXPECT_DEATH(makeAddress(8192, 0), "false");
    EXPECT_DEATH(makeAddress(0, 8), "false");
}

TEST(PageFormat, SequencesWrapAndAtHalfDistanceTheSmallerIsNewer) {
    // 0 follows 0xFFFF by one step. 0 and 0x8000 are 32768 apart either way round, and there the
    // smaller number wins.
    const std::pair<std::uint16_t, std::uint16_t> newerThan[] = {
        {1, 0}, {0, 0xFFFF}, {0x7FFF, 0}, {0, 0x8000}, {1, 0x8001}};
    for (const auto& [newer, older] : newerThan) {
        EXPECT_EQ(compareSequence(newer, older), 1) << newer;
        EXPECT_EQ(compareSequence(older, newer), -1) << newer;
    }
    EXPECT_EQ(compareSequence(7, 7), 0);
}

TEST(PageFormat, ObjectInfoIsStoredAsInAnEntry) {
    CKObjectInfo info = initObjectInfo("abc", EntryKind::Directory, CKAccess::fromFlags(0xFF));
    info.setSize(0x01020304);
    // Zeros fill the name up to 16 bytes, and the size comes last with its high byte first.
    EXPECT_EQ(copyOf(info.bytes()), (ByteVector{'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                0,   0,   0,   0, 2, 1, 3, 0, 1, 2, 3, 4}));
    // The name is cut to 16 characters, and the kind set before stays.
    info.setEntryName("_ROOT_DIRECTORY_and more");
    EXPECT_EQ(info.name(), "_ROOT_DIRECTORY_");
    EXPECT_EQ(info.kind(), EntryKind::Directory);
}

}  // namespace
}  // namespace disk_testing
