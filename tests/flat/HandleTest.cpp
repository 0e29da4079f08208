/*
 * Checks the CKFile handle, which keeps a name, a position and the last error on top of the
 * directory entry it opens. Each test starts with a closed handle on Settings.arch, which is
 * listed but does not exist, and fill() creates it with 100 bytes. The tests then follow which
 * calls open the entry, move the position or leave both alone when they fail.
 */
#include "CKFile.h"
#include "FlatFixture.h"

namespace {

using VTR::CKFile;
using Origin = CKFile::Origin;

class Handle : public MountedFixture {
protected:
    void fill() {
        // Opening with kWrite creates the entry. The handle stays open with its position at the
        // end, 100.
        ASSERT_EQ(file.open(CKFile::kWrite), Result::Ok);
        ASSERT_EQ(file.write(content), Result::Ok);
    }

    const ByteVector content = randomBytes(100, 1);
    CKFile file{"A:0/Settings.arch"};
};

TEST_F(Handle, RefusedNameLeavesTheEarlierOne) {
    // The last name has 27 characters with its prefix, one more than the longest accepted below. A
    // name that is merely unlisted is not refused here.
    const char* const refused[] = {nullptr, "", "A:0/dir/", "A:", "A:0/Calibration/Coefs.arch2"};
    for (const char* name : refused) {
        EXPECT_EQ(file.setName(name), Result::InvalidArgument);
        EXPECT_STREQ(file.name(), "A:0/Settings.arch");

        CKFile nameless(name);
        EXPECT_EQ(nameless.lastError(), Result::InvalidArgument);
        EXPECT_EQ(nameless.open(CKFile::kWrite), Result::NotFound);
    }
    // The four characters of the prefix are skipped without a check of what they are.
    EXPECT_EQ(file.setName("????Calibration/Coefs.arch"), Result::Ok);
    EXPECT_EQ(file.create(), Result::Ok);
    EXPECT_EQ(file.setName("A:0"), Result::Ok);
    EXPECT_FALSE(file.exists());
}

TEST_F(Handle, OnlyThePlainWritingModesCreate) {
    for (std::uint8_t mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(int{mode});
        const Result expected = mode == 2 || mode == 3 ? Result::Ok : Result::NotFound;
        EXPECT_EQ(file.open(mode), expected);
        // Removing what modes 2 and 3 created lets the next mode start without the entry again.
        EXPECT_EQ(file.remove(), expected);
    }
    fill();
    for (std::uint8_t mode = 0; mode < 8; ++mode) {
        EXPECT_EQ(file.open(mode), Result::Ok);
        // Modes from 4 on start at the end. They still find 100 there after modes 2 and 3 have
        // opened the entry, so those do not empty it.
        EXPECT_EQ(file.position(), mode < 4 ? 0U : 100U);
    }
}

TEST_F(Handle, SeekStaysInsideTheEntry) {
    EXPECT_EQ(file.seek(0, Origin::Start), Result::WrongKind);
    fill();
    const struct {
        std::int32_t offset;
        Origin origin;
        Result result;
        std::uint32_t position;
    } cases[] = {{100, Origin::Start, Result::Ok, 100},
                 {101, Origin::Start, Result::BeyondEnd, 5},
                 {-1, Origin::Start, Result::InvalidArgument, 5},
                 {7, Origin::End, Result::Ok, 93},
                 {101, Origin::End, Result::BeyondEnd, 5},
                 {-1, Origin::End, Result::InvalidArgument, 5},
                 {-5, Origin::Position, Result::Ok, 0},
                 {-6, Origin::Position, Result::InvalidArgument, 5},
                 {INT32_MAX, Origin::Position, Result::BeyondEnd, 5},
                 {3, Origin{9}, Result::Ok, 0}};
    // Each case starts at 5, which a refused seek must keep. The end itself, 100, is allowed, and
    // from Origin::End the offset counts backwards: 7 gives 93. INT32_MAX added to 5 must not
    // overflow into a negative position, and an unknown origin goes to 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        ASSERT_EQ(file.seek(5, Origin::Start), Result::Ok);
        EXPECT_EQ(file.seek(c.offset, c.origin), c.result);
        EXPECT_EQ(file.lastError(), c.result);
        EXPECT_EQ(file.position(), c.position);
    }
}

TEST_F(Handle, ReadsAndWritesFollowThePosition) {
    fill();
    ByteVector found(100);
    ASSERT_EQ(file.write(content), Result::Ok);
    EXPECT_EQ(file.size(), 200U);
    ASSERT_EQ(file.seek(100, Origin::Start), Result::Ok);
    EXPECT_EQ(file.read(Bytes(found).first(5)), Result::Ok);
    // From 105, 96 bytes would end at 201 of 200. The refused read must not move the position, or
    // the next one would miss its 95 bytes.
    EXPECT_EQ(file.read(Bytes(found).first(96)), Result::OutOfRange);
    EXPECT_EQ(file.read(Bytes(found).last(95)), Result::Ok);
    EXPECT_EQ(found, content);

    // The chunk's 300 is an offset from the start of the entry, so the size becomes 300 + 100 and
    // the position stays at 200. An empty chunk ends the list.
    VTR::CKDataChunk list[] = {{content.data(), 300, 100}, {}};
    EXPECT_EQ(file.writeChunks(list), Result::Ok);
    EXPECT_EQ(file.size(), 400U);
    EXPECT_EQ(file.position(), 200U);

    EXPECT_EQ(file.truncate(50), Result::Ok);
    EXPECT_EQ(file.size(), 50U);
    EXPECT_EQ(file.read(found), Result::OutOfRange);
}

TEST_F(Handle, AskingForTheSizeOrTheFirstPageOpens) {
    fill();
    EXPECT_EQ(file.close(), Result::Ok);
    EXPECT_EQ(file.close(), Result::NotOpen);
    // A seek does not open the entry, although it exists. The calls below do, which the successful
    // close() after each one shows.
    EXPECT_EQ(file.seek(0, Origin::Start), Result::NotFound);
    EXPECT_EQ(file.size(), 100U);
    EXPECT_EQ(file.close(), Result::Ok);
    EXPECT_EQ(file.firstPage().stored(), 0x500);
    EXPECT_EQ(file.close(), Result::Ok);

    EXPECT_EQ(file.setName("A:0/unlisted"), Result::Ok);
    EXPECT_EQ(file.size(), 0U);
    EXPECT_EQ(file.close(), Result::NotOpen);
}

TEST_F(Handle, UnreadableDirectoryIsNotTakenForAMissingEntry) {
    fill();
    // Lookups read page 1 before the current directory.
    failReads(1);
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(file.lastError(), Result::MediumError);
    EXPECT_EQ(file.seek(0, Origin::Start), Result::MediumError);
    EXPECT_EQ(file.open(CKFile::kWrite), Result::MediumError);
    // The failed open() left the handle open from fill().
    EXPECT_EQ(file.close(), Result::Ok);
    EXPECT_EQ(file.size(), 0U);
    EXPECT_EQ(file.lastError(), Result::MediumError);

    ASSERT_EQ(layout.unmount(), Result::Ok);
    EXPECT_FALSE(file.exists());
    // Page 1 still fails, so NotFound instead of MediumError shows that a lookup without a mount
    // does not get as far as reading it.
    EXPECT_EQ(file.open(CKFile::kRead), Result::NotFound);
}

}  // namespace
