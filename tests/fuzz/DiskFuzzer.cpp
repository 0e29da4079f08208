// A damaged DOS disk under every operation of the file system PELLWICK_FILE_SYSTEM.

#include <array>

#include "DiskSpecimen.h"
#include "fs/v1/CKFileSystemDataFlashV1.h"
#include "fs/v2/CKFileSystemDataFlashV2.h"

namespace fuzz {
namespace {

using namespace VTR;
using support::ByteVector;
using support::MemoryFileSystem;
using support::MemoryFlash;

// Brings a specimen disk to a damaged state and runs file system operations on it, all chosen by
// the fuzz input. A Run reboots, reads everything it can, and then draws steps until the input
// ends or the partition is gone. The steps share the disk and two file handles, so each one meets
// what the earlier ones left behind. The specimens outlive the Run, which therefore closes its
// handles and powers off at the end.
constexpr std::uint16_t kTypeId = PELLWICK_FILE_SYSTEM;
constexpr std::uint32_t kLongestTransfer = 4000;
constexpr const char* kNewNames[] = {"new", "long", "sub", "sixteen-letters!"};

// One life of a disk: damage, a look at all of it, and then the steps that the input asks for.
class Run {
public:
    Run(DiskSpecimen& specimen, Input& input) : specimen_(specimen), input_(input) {}

    void run() {
        specimen_.goToDamagedMoment(input_);
        reboot();
        if (hasPartition()) readEverything();
        while (input_.hasMore() && hasPartition()) (this->*input_.pick(kSteps))();
        closeAll();
        specimen_.powerOff();
    }

private:
    using Step = void (Run::*)();

    MemoryFileSystem& fs() { return specimen_.fs(); }
    IKFileSystem& driver() { return fs().driver(); }
    CKPartition& partition() { return fs().partition(); }
    // Asked again before each step, since a step may damage the disk or reboot it and leave no
    // partition B to work on.
    bool hasPartition() { return fs().rig().disk().findPartitionById('B') != nullptr; }

    const char* anyPath() {
        return input_.oneIn(8) ? input_.pick(DiskSpecimen::kDirectories)
                               : input_.pick(DiskSpecimen::kFiles);
    }

    // Handles stay open across steps, so that their cursors meet what the other steps have done.
    CKDiskFile& anyHandle() {
        // An open handle is mostly used as it is; otherwise it is closed and opened on another
        // path. That open may fail, so callers can get a handle whose node is null.
        CKDiskFile& file = input_.pick(handles_);
        if (file.node() != nullptr && !input_.oneIn(4)) return file;
        tolerate(file.close());
        const char* path = anyPath();
        tolerate(
            MemoryFileSystem::open(file, path, input_.oneIn(4) ? OpenMode::Read : OpenMode::Write));
        return file;
    }

    std::uint32_t anyPosition(CKDiskFile& file) {
        // The minimum keeps the subtraction below from wrapping: with a size of 100 and a draw of
        // 5000, distance is 100 and the last case gives 0. No position lies beyond the end of the
        // file.
        const std::uint32_t distance = std::min(file.size(), input_.upTo(2 * kLongestTransfer));
        switch (input_.upTo(3)) {
            case 0: return file.size();
            case 1: return 0;
            case 2: return distance;
            default: return file.size() - distance;
        }
    }

    ByteVector anyData() {
        const std::uint32_t length = input_.upTo(input_.oneIn(4) ? kLongestTransfer : UINT8_MAX);
        // Parentheses make this length copies of one byte value; braces would make a vector of two
        // bytes.
        return ByteVector(length, input_.upTo(UINT8_MAX));
    }

    void closeAll() {
        for (CKDiskFile& file : handles_) tolerate(file.close());
        specimen_.expectAllReleased();
    }

    void mount() {
        // The second attempt gives the steps a mounted partition where the first mount refuses the
        // damage. If both fail, the steps run without one.
        if (failed(fs().mount())) tolerate(fs().mount(false));
    }

    // Leaves the handles alone: remount closes them first, while writeUntilPowerFails carries them
    // over the reboot.
    void reboot() {
        if (!failed(fs().rig().reboot())) mount();
    }

    void remount() {
        closeAll();
        tolerate(fs().unmount());
        tolerate(fs().rig().unmount());
        reboot();
    }

    void readEverything() {
        tolerate(fs().check());
        for (const char* path : DiskSpecimen::kDirectories) {
            tolerate(fs().list(path));
            // No step creates this name, so the lookup also covers the search that finds nothing.
            tolerate(driver().exists(partition(), support::joinPath(path, "absent")));
        }
        for (const char* path : DiskSpecimen::kFiles) tolerate(fs().read(path));
    }

    void checkUnmounted() {
        closeAll();
        tolerate(fs().unmount());
        // The checker runs between unmount and mount, with the handles closed; the mount
        // afterwards lets the next steps go on.
        tolerate(driver().getPartitionChecker().verify(partition()));
        mount();
    }

    void read() {
        CKDiskFile& file = anyHandle();
        ByteVector buffer = anyData();
        tolerate(driver().read(partition(), file, buffer));
    }

    void seek() {
        CKDiskFile& file = anyHandle();
        tolerate(driver().seek(partition(), file, anyPosition(file)));
    }

    void write() {
        CKDiskFile& file = anyHandle();
        // Without the seek, the write starts wherever earlier steps left the handle's cursor.
        if (!input_.oneIn(4)) tolerate(driver().seek(partition(), file, anyPosition(file)));
        tolerate(driver().write(partition(), file, anyData()));
    }

    void writeChunks() {
        CKDiskFile& file = anyHandle();
        const ByteVector data = anyData();
        const CKDataChunk first(data.data(), anyPosition(file), data.size());
        // Both positions are drawn before anything is written, so the two chunks may overlap or
        // coincide.
        const CKDataChunk second(data.data(), anyPosition(file), data.size());
        tolerate(driver().writeChunks(partition(), file, std::array{first, second}));
    }

    void truncate() {
        CKDiskFile& file = anyHandle();
        tolerate(driver().truncate(partition(), file, anyPosition(file)));
    }

    void create() {
        const char* directory = input_.pick(DiskSpecimen::kDirectories);
        const std::string path = support::joinPath(directory, input_.pick(kNewNames));
        tolerate(fs().create(path, input_.oneIn(4) ? EntryKind::Directory : EntryKind::File));
    }

    void list() {
        CKObjectInfo info;
        tolerate(driver().readNextEntry(info, partition(), anyHandle()));
    }

    void setAccess() {
        CKDiskFile& file = anyHandle();
        tolerate(file.setAccess(CKAccess::fromFlags(input_.upTo(CKAccess::kReadWrite))));
        tolerate(file.getAccess());
    }

    void rename() {
        CKDiskFile& file = anyHandle();
        if (input_.oneIn(2)) return tolerate(file.rename(input_.pick(kNewNames)));
        // The second draw may pick the same handle, and even reopen it, so a file can be exchanged
        // with itself.
        tolerate(driver().exchangeNames(partition(), file, anyHandle()));
    }

    void findNeighbours() {
        const CKDirectoryNode* node = anyHandle().node();
        if (node == nullptr) return;
        auto& flashDriver = static_cast<FlashFileSystem&>(driver());
        tolerate(flashDriver.findPreviousSibling(partition(), node->entryRef()));
    }

    void useOwnOperation() {
        // kTypeId is fixed for a build, and the specimens are made with it, so the branch taken
        // matches the driver's class in the cast.
        if (kTypeId == kFileSystemV1) {
            auto& v1 = static_cast<CKFileSystemDataFlashV1&>(driver());
            tolerate(v1.verifyFileChain(partition(), anyHandle()));
        } else if (kTypeId == kFileSystemV2) {
            auto& v2 = static_cast<CKFileSystemDataFlashV2&>(driver());
            tolerate(v2.getPartitionChecker().checkListsOnly(&partition()));
        } else {
            specimen_.freeContentOf(anyPath());
        }
    }

    void damage() {
        specimen_.damage(input_);
        // Dropping the cache makes later reads meet the damage; otherwise sectors cached earlier
        // may still be served beside it.
        if (input_.oneIn(2)) fs().rig().disk().dropCachedSectors();
    }

    // The rarer steps are slow, or put an end to the damage.
    void doSomethingRare() {
        // Eight values are possible: four of them cut the power during a write and two check the
        // unmounted partition.
        switch (input_.upTo(7)) {
            case 0: return specimen_.wearOut();
            case 1: return formatAnew();
            case 2:
            case 3: return checkUnmounted();
            case 4: return remount();
            default: return writeUntilPowerFails();
        }
    }

    void formatAnew() {
        closeAll();
        tolerate(fs().unmount());
        // Set explicitly, so that the format does not depend on which file system the damaged
        // partition was last given.
        partition().setFileSystem(&driver());
        tolerate(fs().formatAndMount());
    }

    void writeUntilPowerFails() {
        const auto cut = input_.oneIn(2) ? MemoryFlash::Cut::Torn : MemoryFlash::Cut::Dropped;
        fs().flash().cutPowerAfter(input_.upTo(63), cut);
        write();
        // Either the driver carries on with the state that the failed write left in memory, or the
        // disk starts again from what reached the flash.
        if (input_.oneIn(2)) return fs().flash().restorePower();
        reboot();
    }

    // Repeating an entry raises its odds: of 18 entries, write has three and truncate two.
    static constexpr Step kSteps[] = {
        &Run::write,          &Run::write,          &Run::write,          &Run::truncate,
        &Run::truncate,       &Run::create,         &Run::read,           &Run::seek,
        &Run::list,           &Run::writeChunks,    &Run::setAccess,      &Run::rename,
        &Run::damage,         &Run::closeAll,       &Run::findNeighbours, &Run::useOwnOperation,
        &Run::readEverything, &Run::doSomethingRare};

    DiskSpecimen& specimen_;
    Input& input_;
    std::array<CKDiskFile, 2> handles_;
};

}  // namespace
}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so the specimens are built on the first call and serve all later inputs.
    static fuzz::DiskSpecimen specimens[] = {{fuzz::kTypeId, VHQ::kAT45DB041, 32},
                                             {fuzz::kTypeId, VHQ::kAT45DB161, 64},
                                             {fuzz::kTypeId, VHQ::kAT45DB642, 256}};
    fuzz::Input input(data, size);
    fuzz::Run(input.pick(specimens), input).run();
    return 0;
}
