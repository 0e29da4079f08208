#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fs/Version.h"
#include "fs/v3/CKFileSystemDataFlashV3DataStorage.h"
#include "support/MemoryFileSystem.h"
#include "volume/CKDOS.h"

namespace {

using namespace VTR;
using support::ByteVector;
using support::EntryContent;
using support::FileSystemSetup;
using support::MemoryFileSystem;

void overwrite(ByteVector& bytes, std::size_t position, ConstBytes data) {
    bytes.resize(std::max(bytes.size(), position + data.size()));
    std::ranges::copy(data, bytes.begin() + position);
}

// Does random things to a file system and to a plain model of it. One handle stays open across
// the steps, so that its cursor has to stay right as well.
class RandomRun {
public:
    RandomRun(const FileSystemSetup& setup, std::uint32_t seed, std::uint32_t largestWrite)
        : fs(setup), setup_(setup), random_(seed), largestWrite_(largestWrite) {
        EXPECT_EQ(fs.formatAndMount(), Result::Ok);
    }

    void run(int steps) {
        for (int step = 0; step < steps && !testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            const int recycledBefore = recycledPages();
            takeStep();
            pagesReused += std::max(recycledBefore - recycledPages(), 0);
            EXPECT_EQ(CKDOS::instance().sharedPageBuffers().count(), 128U);
            if (step % (steps / 8) == 0) compareEverything();
        }
        remount();
    }

    void create(const std::string& directory, EntryKind kind) {
        const std::string path = support::joinPath(directory, newName());
        if (tookPlace(fs.create(path, kind))) model_[path] = {kind};
    }

    MemoryFileSystem fs;
    int refusals = 0;
    int pagesReused = 0;

private:
    bool isV1() const { return setup_.typeId == kFileSystemV1; }
    bool isV3() const { return setup_.typeId == kFileSystemV3; }
    std::uint32_t upTo(std::uint32_t limit) { return random_() % (limit + 1); }
    ByteVector& bytes() { return model_.at(path_).bytes; }

    // They are neither in use nor in the free list.
    int recycledPages() {
        const CKPartition& partition = fs.partition();
        if (!isV3()) return 0;
        return partition.getPageCount() - partition.descriptor()->usedEighths / 8 -
               dataStorageOf<CKFileSystemDataFlashV3DataStorage>(partition).counters.freePageCount;
    }

    // Boundaries of units and index entries are where cursors go wrong.
    std::uint32_t offsetUpTo(std::uint32_t limit) {
        const std::uint32_t grains[] = {1, 1, setup_.unitBytes, 12 * setup_.unitBytes};
        const std::uint32_t grain = grains[upTo(3)];
        return upTo(4) == 0 ? limit : upTo(limit) / grain * grain;
    }

    ByteVector newData() {
        const std::uint32_t length = offsetUpTo(upTo(5) == 0 ? largestWrite_ : 900);
        return support::randomBytes(std::max(length, 1U), random_());
    }

    std::string newName() {
        const std::string number = std::to_string(++namesMade_);
        return number + std::string(upTo(16 - number.size()), 'n');
    }

    std::string pick(EntryKind kind, const std::string& fallback) {
        std::vector<std::string> paths;
        for (const auto& [path, entry] : model_) {
            if (entry.kind == kind) paths.push_back(path);
        }
        return paths.empty() ? fallback : paths[upTo(paths.size() - 1)];
    }

    bool tookPlace(Result result) {
        if (result == Result::NoSpace) {
            ++refusals;
        } else {
            EXPECT_EQ(result, Result::Ok);
        }
        return result == Result::Ok;
    }

    void takeStep() {
        const std::uint32_t choice = upTo(99);
        if (file_.node() == nullptr || choice < 12) return openAnother();
        if (choice < 18) return create(upTo(1) ? "AB:" : pick(EntryKind::Directory, "AB:"), kFile);
        if (choice < 19) return create(pick(EntryKind::Directory, "AB:"), EntryKind::Directory);
        if (choice < 45) return write();
        if (choice < 60) return seek();
        if (choice < 74) return read();
        if (choice < 84) return truncate();
        if (choice < 87) return lockAndUnlock();
        if (choice < 88) return remount();
        if (!isV3()) return seek();
        if (choice < 94) return writeChunks();
        return choice < 97 ? rename() : exchangeNames();
    }

    void openAnother() {
        static_cast<void>(file_.close());
        path_ = pick(kFile, "");
        if (path_.empty()) return create("AB:", kFile);
        ASSERT_EQ(MemoryFileSystem::open(file_, path_, OpenMode::Write), Result::Ok);
        EXPECT_EQ(file_.size(), bytes().size());
        position_ = 0;
    }

    void seek() {
        position_ = offsetUpTo(bytes().size());
        EXPECT_EQ(file_.seek(bytes().size() - position_, SeekOrigin::End), Result::Ok);
    }

    void read() {
        ByteVector buffer(offsetUpTo(bytes().size() - position_));
        if (buffer.empty()) return;
        ASSERT_EQ(fs.driver().read(fs.partition(), file_, buffer).result, Result::Ok);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes().begin() + position_));
        position_ += buffer.size();
    }

    void write() {
        ByteVector data = newData();
        if (!tookPlace(fs.driver().write(fs.partition(), file_, data))) {
            // V1 keeps what has found room.
            data.resize(isV1() ? file_.size() - position_ : 0);
        }
        overwrite(bytes(), position_, data);
        position_ += data.size();
        EXPECT_EQ(file_.size(), bytes().size());
        EXPECT_EQ(file_.position().position, position_);
    }

    void writeChunks() {
        const ByteVector pieces[] = {newData(), newData(), newData()};
        ByteVector after = bytes();
        std::vector<CKDataChunk> chunks;
        for (const ByteVector& piece : pieces) {
            chunks.emplace_back(piece.data(), offsetUpTo(after.size()), piece.size());
            overwrite(after, chunks.back().position, piece);
        }
        if (!tookPlace(fs.driver().writeChunks(fs.partition(), file_, chunks))) return;
        bytes() = after;
        position_ = chunks.back().position + chunks.back().length;
    }

    void truncate() {
        if (bytes().empty()) return;
        const std::uint32_t size = offsetUpTo(bytes().size() - 1);
        if (!tookPlace(fs.driver().truncate(fs.partition(), file_, size))) return;
        bytes().resize(size);
        position_ = size;
    }

    void lockAndUnlock() {
        ASSERT_EQ(file_.setAccess(CKAccess::fromFlags(CKAccess::kRead)), Result::Ok);
        EXPECT_EQ(fs.driver().write(fs.partition(), file_, newData()), Result::AccessDenied);
        ASSERT_EQ(file_.setAccess(CKAccess::fromFlags(CKAccess::kReadWrite)), Result::Ok);
    }

    void rename() {
        ASSERT_EQ(file_.rename(newName().c_str()), Result::Ok);
        auto entry = model_.extract(path_);
        entry.key() = path_ = file_.fullPath();
        model_.insert(std::move(entry));
    }

    void exchangeNames() {
        const std::string otherPath = pick(kFile, "");
        CKDiskObject other;
        ASSERT_EQ(other.setPath(otherPath.c_str()), Result::Ok);
        const bool allowed =
            otherPath != path_ && std::string(other.directory()) == file_.directory();
        ASSERT_EQ(fs.driver().exchangeNames(fs.partition(), file_, other),
                  allowed ? Result::Ok : Result::AccessDenied);
        if (!allowed) return;
        std::swap(model_.at(path_), model_.at(otherPath));
        path_ = otherPath;
    }

    void remount() {
        static_cast<void>(file_.close());
        ASSERT_EQ(fs.remount(), Result::Ok);
        compareEverything();
    }

    void compareEverything() {
        static_cast<void>(file_.close());
        EXPECT_EQ(fs.check(), Finding::Consistent);
        const auto content = fs.content();
        ASSERT_EQ(content.error(), Result::Ok);
        EXPECT_TRUE(*content == model_);
    }

    static constexpr EntryKind kFile = EntryKind::File;

    FileSystemSetup setup_;
    std::mt19937 random_;
    std::uint32_t largestWrite_;
    int namesMade_ = 0;
    support::TreeContent model_;
    CKDiskFile file_;
    std::string path_;
    std::uint32_t position_ = 0;
};

// The unit size, which is also the seed.
class RandomRuns : public testing::TestWithParam<std::uint32_t> {
protected:
    static FileSystemSetup setupOf(unsigned pages) {
        const VHQ::AT45Geometry geometries[] = {VHQ::kAT45DB081, VHQ::kAT45DB161, VHQ::kAT45DB642,
                                                VHQ::kAT45DB321};
        const VHQ::AT45Geometry& geometry = geometries[bitLength(GetParam() / kSlotBytes)];
        const auto devicePages = static_cast<std::uint16_t>(pages * kPageBytes / geometry.pageSize);
        return {versionUnderTest(), geometry, devicePages, GetParam()};
    }
};

TEST_P(RandomRuns, AgreeWithTheModelThroughAFullPartition) {
    RandomRun run(setupOf(300), GetParam(), 12000);
    for (int entry = 0; entry < 45; ++entry) run.create("AB:", EntryKind::File);
    run.run(1200);
    EXPECT_GT(run.refusals, 10);
}

// Large enough for V3 to recycle pages, and worn enough for refresh passes to move them.
TEST_P(RandomRuns, AgreeWithTheModelOnALargePartitionThatIsRefreshed) {
    const FileSystemSetup setup = setupOf(3000);
    RandomRun run(setup, GetParam(), 70000);
    support::MemoryDisk& rig = run.fs.rig();
    const std::uint8_t flashSectors[] = {
        1, rig.flash().sectorOfPage(setup.firstPage + setup.devicePages - 1)};
    for (const std::uint8_t sector : flashSectors) {
        ASSERT_EQ(rig.wearOutAfter(sector, 150), Result::Ok);
    }
    run.run(400);
    EXPECT_LT(rig.wear().writeCounts.of(1), 9000) << "no refresh took place";
    if (setup.typeId == kFileSystemV3) {
        EXPECT_GT(run.pagesReused, 10);
    }
}

INSTANTIATE_TEST_SUITE_P(UnitBytes, RandomRuns, testing::Values(32, 64, 128, 256),
                         testing::PrintToStringParamName());

}  // namespace
