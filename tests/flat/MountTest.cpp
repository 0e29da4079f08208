/*
 * Checks what a mount decides from the stored pages: whether the two headers are valid, which
 * directory in ring 7 is current, and when it may write. The fixture formats the memory but does
 * not mount, so each test can prepare pages first. A mount takes the sound directory with the
 * highest sequence, stores the meter's own if it finds none, and leaves page 1 alone unless the
 * headers are invalid. The tests tell a page that cannot be read from one that is read and found
 * bad, since only the latter may be passed over.
 */
#include "FlatFixture.h"
#include "FlatHeader.h"

namespace {

using Headers = FlatFixture;
using Mount = FlatFixture;

TEST_F(Headers, BuiltHeaderHasTheStoredLayout) {
    for (const std::string& name : {std::string("Meter"), std::string(70, 'n')}) {
        FlatHeader header;
        flatBuildHeader(header, name, FlatPageAddress(0x2FF));
        // The expected page carries its CRC, so the built one is sealed before they are compared.
        flat::seal(header.bytes);
        EXPECT_EQ(copyOf(header.bytes), flat::headerPage(name, 0x2FF));
    }
}

TEST_F(Headers, PairIsValidOnlyWhenBothCopiesAreLiveAndEqual) {
    // Each case stores a 16-bit value, low byte first, at an offset of the named pages. The
    // sequence at 1048 may differ between the copies, and the value at 86 is ignored, but the body
    // must match up to its last byte, 1047: 0x00FF at 1046 puts 0x00 there.
    const struct {
        const char* change;
        std::vector<std::uint16_t> pages;
        std::size_t at;
        std::uint16_t value;
        bool valid;
    } cases[] = {{"another sequence", {2}, 1048, 5, true},
                 {"high bits in the copy's page", {0, 2}, 86, 1, true},
                 {"last byte of the body", {2}, 1046, 0x00FF, false},
                 {"both invalidated", {0, 2}, 92, 1, false},
                 {"type of page 0", {0}, 1052, 0xF001, false},
                 {"type of the copy", {2}, 1052, 0xF001, false},
                 {"copy at none", {0, 2}, 84, 0xFFFF, false},
                 {"copy beyond the device", {0, 2}, 84, 8192, false}};
    for (const auto& c : cases) {
        flat::format(flash.memory());
        for (const std::uint16_t number : c.pages) {
            storeLittle16(flash.page(number), c.at, c.value);
            // With a fresh CRC the changed field decides the result, not a failed check.
            flat::seal(flash.page(number));
        }
        EXPECT_EQ(flatHeaderValid(), c.valid) << c.change;
    }

    flat::format(flash.memory());
    EXPECT_TRUE(flatHeaderValid("Meter"));
    EXPECT_FALSE(flatHeaderValid("Mete"));
    // Byte 1054 belongs to the CRC, so here the copy fails its check although its body is intact.
    corrupt(2, 1054);
    EXPECT_FALSE(flatHeaderValid());
}

TEST_F(Headers, InvalidatingRewritesOnlyTheCopyAndOnlyOnce) {
    ByteVector expected = flat::headerPage();
    expected[92] = 1;
    EXPECT_TRUE(flatInvalidateHeader());
    EXPECT_FALSE(flatInvalidateHeader());
    // Nothing is mounted, so the sequence counts up from 0 and the copy gets 1. Page 0 is not
    // rewritten: one changed copy is enough to make the pair invalid, and that is why the second
    // call finds nothing to do.
    EXPECT_EQ(page(2), flat::sealedPage(Bytes(expected).first(1048), 1, 0xF000));
    EXPECT_EQ(flash.counters().writes, 1U);
}

TEST_F(Mount, FreshPartitionGetsTheMetersDirectoryOnce) {
    // Sequence 0 does not count as a directory, so the mount stores over this page with sequence
    // 1.
    put(0x700, flat::directoryPage({{"never current", 0x400}}, 0));
    ASSERT_TRUE(layout.mount(1));
    EXPECT_EQ(page(0x700), flat::directoryPage(flat::meterEntries(), 1));
    EXPECT_TRUE(layout.remount(1));
    EXPECT_TRUE(layout.isMounted());
    EXPECT_EQ(flash.counters().writes, 1U);
    // The erased pages of the ring fail their check during the search, and that leaves no
    // diagnostic.
    EXPECT_EQ(diagnostic(), "");

    EXPECT_EQ(layout.unmount(), Result::Ok);
    EXPECT_FALSE(layout.isMounted());
    EXPECT_EQ(flatWriteSequence, 0U);
}

// Such headers leave the directory ring to the host's raw pages, and the volume takes no change.
// Its directory is the meter's, whose rings lie behind the end too.
TEST_F(Mount, VolumeThatEndsBeforeItsDirectoryRingGetsNoDirectoryThere) {
    ByteVector raw = randomBytes(flat::kPageBytes, 1);
    // The raw page passes its check, so nothing but the end of the volume keeps the mount away
    // from it.
    flat::seal(raw);
    const struct {
        std::uint32_t lastRing;
        Result settings;  // lies in ring 5
    } cases[] = {{0, Result::Damaged}, {3, Result::Damaged}, {6, Result::NotFound}};
    for (const auto& [lastRing, settings] : cases) {
        SCOPED_TRACE(lastRing);
        for (const std::uint16_t copy : {std::uint16_t{0}, flat::kHeaderCopyPage}) {
            put(copy, flat::headerPage("Meter", flat::kHeaderCopyPage, lastRing));
        }
        put(0x700, raw);
        flash.resetCounters();
        ASSERT_TRUE(layout.remount(1));
        EXPECT_TRUE(layout.isMounted());
        // Settings.arch starts at 0x500. With ring 6 as the last it is a sound entry that does not
        // exist yet, and with ring 0 or 3 it lies behind the end.
        EXPECT_EQ(flatExists(kSettings), settings);
        EXPECT_EQ(flatCreate(kSettings), Result::Damaged);
        EXPECT_EQ(flatCreate("unlisted"), Result::NotFound);
        EXPECT_EQ(flatRemove(kSettings), Result::Damaged);
        EXPECT_EQ(flatTruncate(kSettings, 0), Result::Damaged);
        EXPECT_EQ(flatWrite(kSettings, 0, randomBytes(10, 2)), Result::Damaged);
        EXPECT_EQ(flash.counters().writes, 0U);
        EXPECT_EQ(page(0x700), raw);
    }
}

// The headers may keep their second copy in the directory ring, and the log passes over it.
TEST_F(Mount, DirectoryLogNeverStoresOnTheHeaderCopy) {
    // In the last case the mount finds a current directory and stores nothing. The three changes
    // go to 0x7FF, then past the copy at 0x700 to 0x701, and to 0x702.
    const struct {
        std::uint16_t copy;
        std::uint16_t current;  // 0 for none
        std::vector<int> log;   // where the mount and three changes store
    } cases[] = {{0x700, 0, {0x701, 0x702, 0x703, 0x704}},
                 {0x702, 0, {0x700, 0x701, 0x703, 0x704}},
                 {0x700, 0x7FE, {0x7FF, 0x701, 0x702}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.copy << " with " << c.current);
        // Directories from the case before would otherwise take part in the search for the current
        // one.
        std::ranges::fill(
            Bytes(flash.memory()).subspan(0x700 * flat::kPageBytes, 256 * flat::kPageBytes), 0xFF);
        const ByteVector header = flat::headerPage("Meter", c.copy);
        put(0, header);
        put(c.copy, header);
        if (c.current != 0) put(c.current, flat::directoryPage(flat::meterEntries(), 5));

        std::vector<int> written;
        // The hook only records the pages that are programmed. It returns false, so no transfer
        // fails.
        flash.failWhen([&](const MemoryFlash::Transfer& transfer) {
            if (transfer.programs()) written.push_back(transfer.page);
            return false;
        });
        ASSERT_TRUE(layout.remount(1));
        for (const char* name : {kFirst, kMiddle, kLast}) EXPECT_EQ(flatCreate(name), Result::Ok);
        // The hook refers to a local of this pass and must be gone before the pass ends.
        flash.stopFailing();
        EXPECT_EQ(written, c.log);
        EXPECT_EQ(page(c.copy), header);
        EXPECT_TRUE(flatHeaderValid());

        remount();
        EXPECT_EQ(flatCurrentDirectory.stored(), c.log.back());
        EXPECT_EQ(flatExists(kLast), Result::Ok);
    }
}

TEST_F(Mount, FirstSoundDirectoryWithTheHighestSequenceIsCurrent) {
    // Sequences compare as unsigned numbers: as a signed one, 0x80000005 would be negative and
    // lose to 4. Of the two equal ones the first page wins. The higher ones at 0x704 and 0x705
    // drop out, one for its type and the other for its CRC.
    put(0x700, flat::directoryPage({}, 4));
    put(0x701, flat::directoryPage({}, 0x80000005));
    put(0x703, flat::directoryPage({}, 0x80000005));
    put(0x704, flat::sealedPage({}, 0x80000006, 0xF001));
    put(0x705, flat::directoryPage({}, 0x80000007));
    corrupt(0x705);
    ASSERT_TRUE(layout.mount(1));
    EXPECT_EQ(flatCurrentDirectory.stored(), 0x701);
    EXPECT_EQ(flatWriteSequence, 0x80000005);
    // The ring has 256 pages, so there is no room for retries: a page that was delivered but fails
    // its check is read once.
    EXPECT_EQ(flash.counters().reads(), 256U + 2);
}

TEST_F(Mount, PageThatIsNotDeliveredIsAskedForAgainAndNeverPassedOver) {
    put(0x700, flat::directoryPage({}, 1));
    put(0x7FF, flat::directoryPage({}, 2));
    // The sixteenth attempt succeeds. Had the mount given up earlier and gone on, 0x700 with its
    // older sequence would have become current.
    failReads(0x7FF, 15);
    ASSERT_TRUE(layout.mount(1));
    EXPECT_EQ(flatCurrentDirectory.stored(), 0x7FF);

    failReads(0x7FF);
    EXPECT_FALSE(layout.remount(1));
    EXPECT_FALSE(layout.isMounted());
    // A mount that cannot tell whether a newer directory exists must not store one either.
    EXPECT_EQ(flash.counters().writes, 0U);
}

TEST_F(Mount, FailsWhenTheMetersDirectoryCannotBeStored) {
    // The ring is empty, so the mount has to store a directory, and 0x700 is where it goes.
    failWrites(0x700);
    EXPECT_FALSE(layout.mount(1));
    EXPECT_FALSE(layout.isMounted());
}

TEST_F(Mount, PageOneIsEmptiedOnlyWhenTheHeadersAreKnownToBeInvalid) {
    const ByteVector listing = flat::directoryPage({{"font", 10, true, 100}}, 7);
    put(1, listing);
    // Three failed reads are made good by further attempts, so the headers prove valid. When page
    // 0 stays unreadable below, nothing is known about them, and the mount fails without touching
    // page 1.
    failReads(0, 3);
    EXPECT_TRUE(layout.mount(1));
    failReads(0);
    EXPECT_FALSE(layout.remount(1));
    EXPECT_EQ(page(1), listing);

    flash.failWhen([this, reads = 0](const MemoryFlash::Transfer& transfer) mutable {
        // The first read is garbled, and the second puts that right.
        if (transfer.page == 0 && reads++ < 2) corrupt(0);
        return false;
    });
    remount();
    EXPECT_EQ(page(1), listing);

    // The hook has used up its two reads, so this flip stays and the headers are invalid for good.
    corrupt(0);
    remount();
    // The first mount stored the meter's directory with sequence 1, so the empty one gets 2.
    EXPECT_EQ(page(1), flat::directoryPage({}, 2));

    // The only entry names page 0. Such a listing is kept even though the headers are still
    // invalid.
    const ByteVector claimsNothing = flat::directoryPage({{"font", 0}}, 7);
    put(1, claimsNothing);
    remount();
    EXPECT_EQ(page(1), claimsNothing);
}

}  // namespace
