/*
 * Checks the layer below the directory: single pages with their CRC, the retries around reading
 * and writing them, record pages, and address arithmetic. A page has 1056 bytes: a body of 1048,
 * the sequence, the type and the CRC. The tests work on one buffer and on page numbers, and mount
 * only where the headers decide which pages are allowed. Failing transfers come from the fixture's
 * hooks, whose counts show how many attempts a function makes.
 */
#include "FlatFixture.h"
#include "FlatHeader.h"
#include "FlatRecords.h"

namespace {

// The buffer starts with 0xFF in every byte, like an erased page.
class Pages : public FlatFixture {
protected:
    Pages() { flatClearPage(buffer); }

    // The device answers as usual, but every read finds `content` on the page.
    void readsAlwaysFind(std::uint16_t number, const ByteVector& content) {
        // The content is captured by value, as the hook outlives this call. It is put back before
        // each transfer, so whatever a write stored is gone when the page is read back.
        flash.failWhen([=, this](const MemoryFlash::Transfer& /*transfer*/) {
            put(number, content);
            return false;
        });
    }

    FlatPageBuffer buffer;
};

TEST_F(Pages, CrcIsStoredHighByteFirstAndZeroAlwaysPasses) {
    ASSERT_EQ(flatWritePage(flash, 9, buffer), Result::Ok);
    EXPECT_EQ(copyOf(flash.page(9).last(2)), (ByteVector{0x54, 0xBF}));
    // Writing also puts the CRC into the caller's buffer.
    EXPECT_EQ(copyOf(buffer), page(9));
    EXPECT_EQ(flatReadPage(flash, 9, buffer), Result::Ok);

    corrupt(9, 1053);
    EXPECT_EQ(flatReadPage(flash, 9, buffer), Result::CheckFailed);
    // The bytes are delivered even though their check failed.
    EXPECT_EQ(copyOf(buffer), page(9));

    // Byte 1053 is still wrong, but a CRC of zero turns the check off.
    storeLittle16(flash.page(9), 1054, 0);
    EXPECT_EQ(flatReadPage(flash, 9, buffer), Result::Ok);
    EXPECT_EQ(diagnostic(), "");
}

TEST_F(Pages, DataPageIsStoredInQuartersAndLoadsBack) {
    const ByteVector payload = randomBytes(1024, 1);
    std::ranges::copy(payload, buffer.begin());
    // The counter is raised before it is stored, so the page carries 0x01020304, low byte first.
    flatWriteSequence = 0x01020303;
    ASSERT_EQ(flatStoreDataPage(FlatPageAddress(0x400), buffer), Result::Ok);
    EXPECT_EQ(page(0x400), flat::dataPage(payload, 0x01020304));

    ASSERT_EQ(flatLoadDataPage(FlatPageAddress(0x400), buffer), Result::Ok);
    EXPECT_EQ(copyOf(Bytes(buffer).first(1024)), payload);
    EXPECT_EQ(copyOf(Bytes(buffer).subspan(1048, 6)), (ByteVector{4, 3, 2, 1, 0x01, 0xF1}));
}

TEST_F(Pages, ReadHasSixteenAttemptsAndAnswersTheLastCode) {
    failReads(0, 15);
    EXPECT_EQ(flatReadPageRetry(flash, 0, buffer), Result::Ok);
    EXPECT_EQ(diagnostic(), "");
    failReads(0, 16);
    EXPECT_EQ(flatReadPageRetry(flash, 0, buffer), Result::MediumError);
    EXPECT_EQ(diagnostic(), "DAA");
    // Fifteen attempts end in MediumError. The sixteenth delivers the page, which fails its check,
    // and that last code is the answer.
    failReads(9, 15);
    EXPECT_EQ(flatReadPartChecked(flash, 9, 264, Bytes(buffer).first(258)), Result::CheckFailed);
}

TEST_F(Pages, VerifiedWriteOutlastsEightFailedWritesOrReadBacks) {
    failWrites(9, 8);
    EXPECT_EQ(flatWritePageVerified(flash, 9, buffer), Result::Ok);
    // Eight failed read-backs are followed by a ninth, not by another write. The failed writes
    // above are not counted, so two calls make two writes.
    failReads(9, 8);
    EXPECT_EQ(flatWritePageVerified(flash, 9, buffer), Result::Ok);
    EXPECT_EQ(flash.counters().writes, 2U);
    EXPECT_EQ(diagnostic(), "");

    failWrites(9, 9);
    EXPECT_EQ(flatWritePageVerified(flash, 9, buffer), Result::MediumError);
    EXPECT_EQ(diagnostic(), "D90");
}

TEST_F(Pages, WriteThatNeverReadsBackFailsAndTellsWhatItMet) {
    // Adding the CRC's polynomial changes the bytes and not their CRC.
    ByteVector sameCrc = flat::sealedPage({}, 0xFFFFFFFF, 0xFFFF);
    // The three values flip bits 0, 1, 14 and 16, counted from the lowest bit of the first byte.
    // That is x^16 + x^15 + x^2 + 1, the polynomial of this CRC.
    sameCrc[0] ^= 0x03;
    sameCrc[1] ^= 0x40;
    sameCrc[2] ^= 0x01;
    ASSERT_EQ(support::referenceModbus(Bytes(sameCrc).first(1054)), 0x54BF);

    // The first page fails its check. The other two pass it but hold the wrong bytes, so comparing
    // CRCs alone would accept the last one.
    const std::pair<ByteVector, const char*> cases[] = {
        {ByteVector(1056, 0x11), "D99"}, {flat::headerPage(), "E99"}, {sameCrc, "E99"}};
    for (const auto& [found, text] : cases) {
        flash.resetCounters();
        readsAlwaysFind(9, found);
        EXPECT_EQ(flatWritePageVerified(flash, 9, buffer), Result::MediumError);
        EXPECT_EQ(diagnostic(), text);
        EXPECT_EQ(flash.counters().writes, 9U);
        // Nine writes with nine read-backs each make 81.
        EXPECT_EQ(flash.counters().reads(), 81U);
        // The read-backs must not spoil the buffer, since each further write is made from it.
        EXPECT_EQ(copyOf(buffer), flat::sealedPage({}, 0xFFFFFFFF, 0xFFFF));
    }
}

TEST_F(Pages, RecordsLieBehindTheRingsAndNeverWrapOntoThem) {
    const ByteVector record = randomBytes(1047, 1);
    ByteVector found(record.size());
    ASSERT_EQ(flatWriteRecordPage(3, record), Result::Ok);
    // Record 3 is page 2048 + 3.
    EXPECT_EQ(page(2051), flat::sealedPage(record, 1, 0xF001));
    EXPECT_EQ(flatReadRecordPage(3, found), Result::Ok);
    EXPECT_EQ(found, record);

    put(2052, flat::headerPage());
    EXPECT_EQ(flatReadRecordPage(4, found), Result::MediumError);
    // The wrong type is reported after the bytes have been handed over.
    EXPECT_EQ(found[0], 'F');
    EXPECT_EQ(flatReadRecordPage(8192 - 2048, found), Result::OutOfRange);
    // The sum is 65536, which in 16 bits would be page 0, where the first header is.
    EXPECT_EQ(flatWriteRecordPage(65536 - 2048, record), Result::OutOfRange);
}

TEST_F(Pages, RecordsStayOutOfTheRingsThatTheHeadersAdd) {
    for (const std::uint16_t copy : {std::uint16_t{0}, flat::kHeaderCopyPage}) {
        put(copy, flat::headerPage("Meter", flat::kHeaderCopyPage, 8));
    }
    ASSERT_TRUE(layout.mount(1));
    const ByteVector ring8 = page(0x8FF);
    const ByteVector record = randomBytes(10, 1);
    ByteVector found(record.size());
    // Record 255 would be page 0x8FF, the last of ring 8. The numbering does not shift with the
    // end of the rings, so record 256 at 0x900 is the first one allowed.
    EXPECT_EQ(flatWriteRecordPage(255, record), Result::OutOfRange);
    EXPECT_EQ(flatReadRecordPage(0, found), Result::OutOfRange);
    EXPECT_EQ(page(0x8FF), ring8);
    EXPECT_EQ(flatWriteRecordPage(256, record), Result::Ok);
    EXPECT_EQ(flatReadRecordPage(256, found), Result::Ok);
    EXPECT_EQ(found, record);
}

// The headers may put their second copy behind the rings, among the record pages.
TEST_F(Pages, RecordIsNeverWrittenOverTheHeaderCopy) {
    const ByteVector header = flat::headerPage("Meter", 2048 + 5);
    put(0, header);
    put(2048 + 5, header);
    ASSERT_TRUE(layout.mount(1));
    const ByteVector record = randomBytes(10, 1);
    EXPECT_EQ(flatWriteRecordPage(5, record), Result::OutOfRange);
    EXPECT_EQ(page(2048 + 5), header);
    EXPECT_TRUE(flatHeaderValid());
    EXPECT_EQ(flatWriteRecordPage(6, record), Result::Ok);
    // The mount stored the meter's directory with sequence 1, and the refused record used up none.
    EXPECT_EQ(page(2048 + 6), flat::sealedPage(record, 2, 0xF001));
}

TEST(PageAddress, RingsAreCirclesAndTheLinearAreaEnds) {
    const std::pair<int, int> steps[] = {
        {0x07FF, 0x0700}, {0x03FF, 0x0300}, {0x02FE, 0x02FF}, {0x00FF, 0x0100}};
    for (const auto& [from, to] : steps) {
        FlatPageAddress address(from);
        // The argument itself is moved on, and the result is the same address. From 0x00FF it goes
        // straight on, as the linear area does not wrap every 256 pages.
        EXPECT_EQ(flatNextAddress(address).stored(), to);
        EXPECT_EQ(address.stored(), to);
        EXPECT_TRUE(flatAddressDiffers(address, FlatPageAddress(from)));
    }
    FlatPageAddress last(0x02FF);
    // The death test runs in a child process, so last is still 0x02FF in the next line. There,
    // comparing a linear address with one in a ring must end the program too.
    EXPECT_DEATH(flatNextAddress(last), "false");
    EXPECT_DEATH(flatAddressDiffers(last, flatRingAddress(3)), "false");
}

}  // namespace
