/*
 * Checks three small containers of the V2 file system on their own, without a file system or a
 * flash device. Each test fills one, then tells apart what is overwritten, kept or forgotten. The
 * log index holds both the places of log pages and the state of the appended entries, and the two
 * are not dropped together.
 */
#include <gtest/gtest.h>

#include "fs/v2/CKDOSAddressCache.h"
#include "fs/v2/CKFileSystemDataFlashV2ModifiedBlocksList.h"

namespace {

using namespace VTR;
using LogIndex = CKFileSystemDataFlashV2ModifiedBlocksList;

TEST(AddressCache, KeepsTheLatestOfTheKeysThatShareAnEntry) {
    CKDOSAddressCache cache;
    for (const std::uint16_t key : {0, 5, 0xFFFF}) EXPECT_FALSE(cache.get(key)) << key;

    cache.put(5, 900);
    cache.put(37, 1);
    EXPECT_EQ(cache.get(5), 900);
    // 5 and 69 are 64 apart and share an entry, while 37 has its own. The key is compared too, so
    // 69 misses while the entry holds 5.
    EXPECT_FALSE(cache.get(69));
    cache.put(69, 7);
    EXPECT_EQ(cache.get(69), 7);
    EXPECT_FALSE(cache.get(5));

    cache.put(63, 2);
    // By its low six bits 0xFFFF shares the entry of 63, but it is not stored and evicts nothing.
    cache.put(0xFFFF, 3);
    EXPECT_FALSE(cache.get(0xFFFF));
    EXPECT_EQ(cache.get(63), 2);
}

TEST(AddressPairList, HoldsItsPairsUntilItIsClearedAndWrapsAround) {
    CKAddressPairList list;
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.pairAt(40).second, 0xFFFF);
    EXPECT_FALSE(list.isEmpty());

    for (std::uint16_t index = 0; index < 1024; ++index) list.pairAt(index).first = index;
    for (std::uint16_t index = 0; index < 2048; ++index) {
        ASSERT_EQ(list.pairAt(index).first, index % 1024);
    }
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.pairAt(40).first, 0xFFFF);
}

TEST(FreedLogIndex, RecordsALogPageOnceAndForgetsItOnlyWhenCleared) {
    LogIndex index(1000);
    EXPECT_FALSE(index.getLogPage(7));
    EXPECT_TRUE(index.isEmpty());
    EXPECT_TRUE(index.addLogPage(7, {.physical = 20, .logical = 30}));
    EXPECT_FALSE(index.addLogPage(7, {.physical = 21, .logical = 31}));
    EXPECT_FALSE(index.isEmpty());
    EXPECT_EQ(index.lastLogPage(), 7);

    // reset() forgets the entries but keeps the places of the log pages, which only clear() drops.
    index.reset();
    EXPECT_TRUE(index.isEmpty());
    const auto kept = index.getLogPage(7).value_or(LogIndex::LogPage{});
    EXPECT_EQ(std::pair(+kept.physical, +kept.logical), std::pair(20, 30));
    index.clear();
    EXPECT_FALSE(index.getLogPage(7));

    EXPECT_DEATH(static_cast<void>(index.getLogPage(8)), "false");
    EXPECT_DEATH(LogIndex(0), "false");
}

TEST(FreedLogIndex, AnEntryCountsOnlyOnceItIsWritten) {
    LogIndex index(1000);
    for (int entry = 0; entry < 128; ++entry) {
        index.beginAppending();
        ASSERT_EQ(index.entryPageIndex(), 0);
        index.endAppending(true);
    }
    // The 128 entries so far fill log page 0. The 129th belongs to page 1, but if it is not
    // written the index falls back to 0.
    for (const bool written : {false, true}) {
        EXPECT_EQ(index.entryPageIndex(), 0);
        index.beginAppending();
        EXPECT_EQ(index.entryPageIndex(), 1);
        index.endAppending(written);
    }
    EXPECT_EQ(index.entryPageIndex(), 1);
}

}  // namespace
