/*
 * Makes transfers, programs and allocations fail in the middle of a change and demands that the
 * file system then looks wholly old or wholly new. The main tool records, for each of several
 * follow-up operations, what a caller sees after no change and after a complete one. A disturbed
 * change is followed by one of these operations, and the result must match one of the two records.
 * A change that reported success must match the new one. Further tests cover running out of pages,
 * a power cut during recovery, and device errors during a mount.
 */
#include <algorithm>

#include "fs/crash/Trial.h"

namespace crash {
namespace {

using namespace VTR;
using support::ByteVector;
using support::MemoryFileSystem;
using testing::Message;

constexpr std::size_t kUntilStopped = SIZE_MAX;

Result lookUp(MemoryFileSystem& fs, CKDiskFile& /*file*/) {
    // NotFound is an ordinary answer here. It is compared with the recorded one and is no failure
    // of the sequel.
    return fs.driver().exists(fs.partition(), "AB:new") ? Result::Ok : Result::NotFound;
}

Result readOn(MemoryFileSystem& fs, CKDiskFile& file) {
    ByteVector buffer(40);
    return fs.driver().read(fs.partition(), file, buffer).result;
}

Result reopenPartition(MemoryFileSystem& fs, CKDiskFile& file) {
    // The handle is closed before its partition goes away, so the aftermath describes it as
    // closed.
    RETURN_IF_FAILED(file.close());
    RETURN_IF_FAILED(fs.unmount());
    return fs.mount();
}

Result reopenDisk(MemoryFileSystem& fs, CKDiskFile& file) {
    RETURN_IF_FAILED(file.close());
    return fs.remount();
}

// Each of them has its turn at being the first to meet what a failure has left.
const std::pair<const char*, Operation> kSequels[] = {
    {"a read", readOn},
    {"a lookup", lookUp},
    {"a write", writing(50)},
    {"a truncation", truncatingTo(60)},
    {"a creation", creating("AB:new")},
    {"a new mount of the partition", reopenPartition},
    {"a new mount of the disk", reopenDisk},
};

// All that a caller can see of a sequel and after it.
struct Aftermath {
    Result answer;
    std::string handle;
    State state;

    bool operator==(const Aftermath&) const = default;
};

// GoogleTest finds this function by its name and argument type and uses it to print a mismatch.
void PrintTo(const Aftermath& seen, std::ostream* out) {
    *out << seen.answer << "; " << seen.handle << "; " << testing::PrintToString(seen.state);
}

std::string describeHandle(MemoryFileSystem& fs, CKDiskFile& file) {
    CKObjectInfo info;
    if (file.node() == nullptr || failed(file.getInfo(info))) return "closed";
    // The position may lie past the end, after a truncation for instance. With 130 bytes and
    // position 800 the minimum is 130, so nothing is left to read and the unsigned difference
    // cannot wrap.
    ByteVector rest(info.size() - std::min(info.size(), file.position().position));
    // Reading the rest moves the handle to the end, so the position has to be described from the
    // count taken before.
    EXPECT_EQ(fs.driver().read(fs.partition(), file, rest).result, Result::Ok);
    return (Message() << info.name() << " with rights " << int{info.access().flags()} << ", "
                      << rest.size() << " of " << info.size() << " bytes ahead, CRC "
                      << support::referenceXmodem(rest))
        .GetString();
}

Aftermath aftermathOf(Trial& trial, const Operation& sequel) {
    const Result answer = sequel(trial.fs, trial.file);
    // Braced initializers are evaluated from left to right, so the handle is described before the
    // state is taken.
    Aftermath seen{answer, describeHandle(trial.fs, trial.file), trial.state()};
    trial.expectSound();
    return seen;
}

// A change that reports a failure leaves the handle where it was, even when it takes effect.
void putHandleBack(Trial& trial) {
    // A truncation from 800 to 130 leaves the start position outside the file, so the handle goes
    // to 130 instead.
    const std::uint32_t position = std::min(trial.startPosition(), trial.file.size());
    EXPECT_EQ(trial.fs.driver().seek(trial.fs.partition(), trial.file, position), Result::Ok);
}

// Compares each sequel after a disturbed change with the same one after no change, or a whole one.
class Comparison {
public:
    explicit Comparison(Trial& trial) : trial_(trial) {
        // Every sequel gets two records, each from a rewound trial, because the sequel itself
        // changes the file system.
        for (const auto& [name, sequel] : kSequels) {
            trial.rewind();
            unchanged_.push_back(aftermathOf(trial, sequel));
            trial.rewind();
            // A complete change has moved the handle, whereas one that reported failure has not.
            // Putting it back makes the record fit both outcomes.
            if (!failed(trial.change())) putHandleBack(trial);
            changed_.push_back(aftermathOf(trial, sequel));
        }
    }

    // `disturb` sets the flash up to fail. It works again when the change has returned.
    void expectOldOrNew(const std::function<void()>& disturb) {
        // Each call tries one sequel and the next call the following one, so several calls are
        // needed before all have had their turn.
        const std::size_t turn = turns_++ % std::size(kSequels);
        SCOPED_TRACE(Message() << "followed by " << kSequels[turn].first);
        trial_.rewind();
        disturb();
        const bool reportedSuccess = trial_.change() == Result::Ok;
        // Both are undone, since disturb may have planned failing transfers or a power cut.
        trial_.fs.flash().stopFailing();
        trial_.fs.flash().restorePower();
        if (reportedSuccess) putHandleBack(trial_);

        const Aftermath seen = aftermathOf(trial_, kSequels[turn].second);
        // After a reported failure the old aftermath is accepted, and anything else must equal the
        // new one. After a reported success only the new one will do.
        if (reportedSuccess || seen != unchanged_[turn]) {
            ASSERT_EQ(seen, changed_[turn])
                << "unchanged: " << testing::PrintToString(unchanged_[turn]);
        }
        ASSERT_EQ(trial_.fs.reboot(), Result::Ok);
        // What was visible before the reboot must also be what the flash holds.
        EXPECT_EQ(trial_.state(), seen.state);
    }

private:
    Trial& trial_;
    std::vector<Aftermath> unchanged_;
    std::vector<Aftermath> changed_;
    std::size_t turns_ = 0;
};

TEST_P(EachChange, IsWhollyOldOrNewAfterAFailedTransfer) {
    Trial trial(GetParam(), 528);
    Comparison comparison(trial);
    for (const std::size_t transfer : spreadOver(trial.transfers(), GetParam().pointsToTry())) {
        // A single failure lets the driver go on to clean up, while an unlimited one also defeats
        // whatever it attempts until the change has returned.
        for (const std::size_t count : {std::size_t{1}, kUntilStopped}) {
            SCOPED_TRACE(Message() << count << " failures from transfer " << transfer);
            comparison.expectOldOrNew([&] { trial.failTransfers(transfer, count); });
            if (HasFailure()) return;
        }
    }
}

TEST(Failure, AProgramThatIsReportedAsFailedMayHaveReachedTheFlash) {
    for (const unsigned pageSize : kPageSizes) {
        Trial trial(changeNamed("Append"), pageSize);
        Comparison comparison(trial);
        for (std::size_t program = 0; program < trial.programs() && !HasFailure(); ++program) {
            // In V3, programs 0 and 1 are cut after the whole page, 2 and 3 after half of it, and
            // so on. The sequels repeat every seven calls and this every four, so over 28 programs
            // each sequel meets every combination.
            const bool whole = !testingV3() || program % 4 < 2;
            const PowerCut failure{program, whole ? pageSize : pageSize / 2};
            SCOPED_TRACE(Message() << "pages of " << pageSize << ", " << failure);
            comparison.expectOldOrNew([&] { trial.plan(failure); });
        }
    }
}

// Each unit of the file has a page of its own, so an overwrite copies far more pages than its
// length lets the estimate expect.
TEST(Failure, RunningOutOfPagesInMidTransactionChangesNothing) {
    constexpr std::uint32_t kUnits = 30;
    const Step scatter = [](MemoryFileSystem& fs) {
        for (std::uint32_t unit = 0; unit < kUnits; ++unit) {
            RETURN_IF_FAILED(append(fs, kFile, 32));
            // One unit for the file and seven for the other make 8 * 32 = 256 bytes, a whole
            // page's data.
            RETURN_IF_FAILED(append(fs, kOther, 7 * 32));
        }
        // Uses up space until at most 26 pages are left, so that the longer overwrites no longer
        // fit.
        while (fs.partition().getPageCount() - fs.partition().descriptor()->usedEighths / 8 > 26) {
            RETURN_IF_FAILED(append(fs, kOther, 256));
        }
        return Result::Ok;
    };
    Trial trial({"Scatter", writing(1), kFileBytes, scatter, 88}, 264);

    int refusals = 0;
    // Scattering takes the file from 900 to 1860 bytes. Even 30 units, 960 bytes from 900, end
    // exactly there, so no write extends the file.
    for (std::uint32_t units = 18; units <= kUnits && !HasFailure(); ++units) {
        SCOPED_TRACE(Message() << units << " units");
        trial.rewind();
        trial.aimAt({"Overwrite", writing(32 * units), kFileBytes});
        trial.rewind();
        const Result answer = trial.change();
        if (answer == Result::Ok) continue;
        ++refusals;
        EXPECT_EQ(answer, Result::NoSpace);
        // A refusal by the estimate would come before anything is programmed. This proves that the
        // transaction was under way.
        EXPECT_GT(trial.programs(), 0U) << "refused before it began";
        EXPECT_EQ(trial.file.position().position, kFileBytes);
        trial.expectOldOrNew(false);
    }
    // Without this, the test would pass even if every one of the 13 sizes fitted.
    EXPECT_GT(refusals, 3);
}

TEST(Failure, APowerCutMayFollowOnAnUnmountThatCouldNotRecover) {
    Trial trial(changeNamed("Append"), 264);
    for (std::size_t program = 0; program < trial.programs(); ++program) {
        for (std::size_t later = 0; later < 100; later += 13) {
            SCOPED_TRACE(Message() << "failure at program " << program << ", cut at " << later);
            EXPECT_FALSE(trial.changeUntil({program}));
            // Closing and unmounting may fail while the power is off, and their answers do not
            // matter here.
            static_cast<void>(trial.file.close());
            static_cast<void>(trial.fs.unmount());
            trial.fs.flash().restorePower();
            trial.plan({later});
            const Result mounted = trial.fs.mount();
            // The mount may fail only because the second cut struck, and must not report success
            // if it did.
            ASSERT_EQ(failed(mounted), trial.fs.flash().lostPower());
            ASSERT_EQ(trial.recover(), Result::Ok);
            trial.expectOldOrNew(false);
            if (HasFailure()) return;
            // The mount finished before its cut was due, so still later cuts would not strike
            // either.
            if (!failed(mounted)) break;
        }
    }
}

// Damaged would clear the partition's consistent flag, and no writable mount would follow.
TEST(Failure, OfTheDeviceDuringAMountIsNotTakenForDamage) {
    Change change = changeNamed("ChangeAccess");
    change.pages = 56;
    Trial trial(change, 528);
    for (const std::size_t program : spreadOver(trial.programs(), 4)) {
        // In V3 the program is cut within its page of 528 bytes, after 300. The other versions get
        // no byte count.
        trial.changeUntil({program, testingV3() ? std::optional(300) : std::nullopt});
        const Trial::Snapshot interrupted = trial.snapshot();
        for (std::size_t transfer = 0; !HasFailure(); ++transfer) {
            SCOPED_TRACE(Message() << "cut at " << program << ", failed transfer " << transfer);
            trial.restore(interrupted);
            // The disk is mounted before the failure is planned, so the transfers are counted from
            // the mount of the partition.
            ASSERT_EQ(trial.fs.rig().mount(), Result::Ok);
            trial.failTransfers(transfer, 1);
            const Result mounted = trial.fs.mount();
            trial.fs.flash().stopFailing();
            // The mount needed fewer transfers than this number, so every one of them has had its
            // turn. This is what ends the loop.
            if (!trial.metFailure()) break;
            ASSERT_NE(mounted, Result::Damaged);
            // A mount that failed must succeed when it is tried again, now that the device works.
            ASSERT_EQ(failed(mounted) ? trial.fs.mount() : mounted, Result::Ok);
            trial.expectOldOrNew(false);
        }
    }
}

}  // namespace
}  // namespace crash
