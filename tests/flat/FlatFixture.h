/*
 * Gives the tests a formatted flash in memory, set as the global device of the file system, with
 * helpers that change pages behind its back, make transfers fail, and mount. FlatFixture leaves
 * mounting to the test, while MountedFixture does it in SetUp(). The file system keeps its state
 * in globals, so these are reset before and after each test.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "CKKRV428FlatPartitionMagic.h"
#include "FlatEntries.h"
#include "FlatPageIo.h"
#include "FlatPageStore.h"
#include "FlatReadCache.h"
#include "FlatVolume.h"
#include "FlatWrite.h"
#include "support/FlatImage.h"
#include "support/MemoryFlash.h"

namespace flat = support::flat;
using support::ByteVector;
using support::copyOf;
using support::MemoryFlash;
using support::randomBytes;

inline constexpr std::uint32_t kKiB = 1024;

// Entries of the meter's directory. The last three share ring 4, in this order.
inline constexpr const char* kSettings = "Settings.arch";
inline constexpr const char* kFirst = "DescObj/.metadata";
inline constexpr const char* kMiddle = "Consts/consts.arch";
inline constexpr const char* kLast = "Calibration/Coefs.arch";

// A formatted memory as the file system's device, not yet mounted.
class FlatFixture : public testing::Test {
protected:
    FlatFixture() {
        flatInitGlobals();
        flat::format(flash.memory());
        // An ASSERT_ macro cannot be used in a constructor, as it returns from the function.
        EXPECT_TRUE(flash.open());
        flatDevice = &flash;
    }
    // The members are destroyed after this body, so the device still exists during the reset.
    ~FlatFixture() override { flatInitGlobals(); }

    ByteVector page(std::uint16_t number) { return copyOf(flash.page(number)); }
    void put(std::uint16_t number, ConstBytes content) {
        // This goes straight to the memory and does not count as a transfer.
        flat::putPage(flash.memory(), number, content);
    }
    // Flips the lowest bit, so a second call on the same byte repairs it.
    void corrupt(std::uint16_t number, std::size_t at = 0) { flash.page(number)[at] ^= 1; }

    // Fails the next `times` transfers of one kind to one page.
    void fail(MemoryFlash::Operation operation, std::uint16_t number, int times = 1000) {
        flash.failWhen([=](const MemoryFlash::Transfer& transfer) mutable {
            // The countdown comes last, so that only matching transfers use it up.
            return transfer.operation == operation && transfer.page == number && times-- > 0;
        });
    }
    void failReads(std::uint16_t number, int times = 1000) {
        fail(MemoryFlash::Operation::Read, number, times);
    }
    void failWrites(std::uint16_t number, int times = 1000) {
        fail(MemoryFlash::Operation::Write, number, times);
    }

    void remount() {
        ASSERT_TRUE(layout.remount(1));
        // Tests then count only their own transfers, not those of the mount.
        flash.resetCounters();
    }

    // Mounts with this as the only directory of the log.
    void mountWith(const std::vector<flat::Entry>& entries, std::uint32_t sequence = 1) {
        // A page left from an earlier mount could have a higher sequence and would win over the
        // new one.
        std::ranges::fill(
            Bytes(flash.memory()).subspan(0x700 * flat::kPageBytes, 256 * flat::kPageBytes), 0xFF);
        put(0x700, flat::directoryPage(entries, sequence));
        remount();
    }

    static ByteVector contentOf(std::string_view name) {
        ByteVector content(flatFileSize(name).valueOr(0));
        EXPECT_EQ(flatRead(flatFirstPage(name).valueOr({}), 0, content), Result::Ok) << name;
        return content;
    }

    static int firstPageOf(std::string_view name) {
        return flatFirstPage(name).valueOr({}).stored();
    }

    static std::string_view diagnostic() {
        // A string_view must not be built from a null pointer.
        return flatDiagnosticText != nullptr ? flatDiagnosticText : "";
    }

    // Declared before layout and therefore destroyed after it.
    MemoryFlash flash{VHQ::kAT45DB642};
    KRV428::CKKRV428FlatPartitionMagic layout;
};

// The same, mounted with the meter's directory.
class MountedFixture : public FlatFixture {
protected:
    // Runs after the constructors of derived fixtures, so pages that these put are there at the
    // mount.
    void SetUp() override { remount(); }
};
