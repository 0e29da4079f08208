/*
 * Gives tests a file system driver whose answers they set and whose calls they can watch. Format,
 * mount and the changes of an entry return the answer that the test has chosen, and the last
 * argument of a change is kept for it to compare. Opening works on real directory nodes: open
 * links the node on demand and opens it and the root, close takes both back, and releaseNodes
 * unlinks the node once nobody has it open. The fixture at the end mounts a memory disk and ties
 * the driver to its partition B.
 */
#pragma once

#include <functional>

#include "DiskTesting.h"
#include "objects/CKDiskFile.h"

namespace disk_testing {

// A file system of one file, "AB:file", of 100 bytes. It stores nothing.
class OneFileDriver : public IKFileSystem {
public:
    static constexpr std::uint32_t kFileBytes = 100;

    // What format, mount and the changes of an entry answer.
    Result answer = Result::Ok;
    // Starts as true, so false means that a format ran while the redundant writes of the disk were
    // off.
    bool formattedWithRedundantWrites = true;
    std::string lastArgument;
    // Has an empty body rather than no target, because format calls it unconditionally and an
    // empty std::function throws.
    std::function<void()> whileFormatting = [] {};

    std::uint16_t getFileSystemType() const override { return 1; }

    // The flag is taken before the hook runs and the answer is read after it, so the hook can
    // still change the answer.
    Result format(CKPartition& partition) override {
        formattedWithRedundantWrites = partition.disk()->redundantWrite();
        whileFormatting();
        return answer;
    }
    Result mount(CKPartition&) override { return answer; }

    // The root is handed out already open, so its open count is 1 while no file is open.
    Expected<std::shared_ptr<CKDirectoryNode>> openRoot(CKPartition&) override {
        auto root = nodeNamed("root", EntryKind::Directory);
        RETURN_IF_FAILED(root->open(NodeMode::Shared, false));
        return root;
    }

    Expected<CKDirectoryNode*> open(CKPartition& partition, std::string_view path,
                                    OpenMode mode) override {
        // Any other path is NotFound before a node is touched. The one known path still has to
        // pass the access check of the partition.
        RETURN_IF_FAILED(
            record(path == "AB:file" ? partition.checkAccess(mode) : Result::NotFound));
        CKDirectoryNode& root = *partition.root();
        CKDirectoryNode* node = CKPartition::findChildNode(root, "file");
        // A second open finds the node of the first, which is how a reader and a writer come to
        // collide. The tree keeps the node alive; callers get a plain pointer.
        if (node == nullptr) node = &CKPartition::linkNode(root, nodeNamed("file"));
        const NodeMode wanted = mode == OpenMode::Write ? NodeMode::Exclusive : NodeMode::Shared;
        RETURN_IF_FAILED(record(node->open(wanted, false)));
        RETURN_IF_FAILED(partition.openNodeChain(root, NodeMode::Shared, true));
        return node;
    }

    Result close(CKPartition& partition, CKDirectoryNode* node) override {
        // The count has to fall first, since releaseNodes unlinks a node only at 0.
        partition.closeNodeChain(*node);
        return releaseNodes(partition, node);
    }
    Result releaseNodes(CKPartition&, CKDirectoryNode* node) override {
        // Unlinking can destroy the node, so the pointer is not to be used afterwards.
        if (node->openCount() == 0) CKPartition::unlinkNode(*node);
        return record(Result::Ok);
    }

    Result seek(CKPartition&, CKDiskFile& file, std::uint32_t position) override {
        // Position 100, the end itself, is allowed. 101 is BeyondEnd and leaves the file where it
        // was.
        if (position > kFileBytes) return Result::BeyondEnd;
        file.position().position = position;
        return Result::Ok;
    }
    Result rewind(CKPartition& partition, CKDiskFile& file) override {
        return seek(partition, file, 0);
    }

    Result remove(CKPartition&, std::string_view path) override { return change(path); }
    Result rename(CKPartition&, CKDiskObject&, const char* name) override { return change(name); }
    Result setAccess(CKPartition&, CKDiskObject&, CKAccess rights) override {
        return change(std::to_string(rights.flags()));
    }
    CKAccess getAccess(CKPartition&, CKDiskObject&) override {
        // Access rights have no room for a code, so a failure shows as no rights and the code goes
        // through record.
        return CKAccess::fromFlags(failed(record(answer)) ? 0 : CKAccess::kRead);
    }

    static std::shared_ptr<CKDirectoryNode> nodeNamed(std::string_view name,
                                                      EntryKind kind = EntryKind::File) {
        CKObjectInfo info = initObjectInfo(name, kind, {});
        info.setSize(kFileBytes);
        return CKDirectoryNode::initFromEntry(kNil, info);
    }

private:
    Result change(std::string_view argument) {
        // Kept even when the answer is a failure. An empty lastArgument therefore shows that no
        // change has reached the driver.
        lastArgument = argument;
        return record(answer);
    }

    // The volume manager and the path objects never call these.
    [[noreturn]] static void unused() { CKPCErrorManager::fatal(); }
    using Partition = CKPartition&;
    // As unused() never returns, these bodies need no return value.
    IKPartitionChecker& getPartitionChecker() override { unused(); }
    std::unique_ptr<IKFileSystemDataStorage> createDataStorage(Partition) override { unused(); }
    Expected<CKDirectoryNode*> createDirectory(Partition, std::string_view) override { unused(); }
    Expected<CKDirectoryNode*> createFile(Partition, std::string_view) override { unused(); }
    bool exists(Partition, std::string_view) override { unused(); }
    Reference getNodeAddress(Partition, const CKDirectoryNode&) override { unused(); }
    Result exchangeNames(Partition, CKDiskObject&, CKDiskObject&) override { unused(); }
    ReadOutcome read(Partition, CKDiskFile&, Bytes) override { unused(); }
    Result write(Partition, CKDiskFile&, ConstBytes) override { unused(); }
    Result truncate(Partition, CKDiskFile&, std::uint32_t) override { unused(); }
    Result readFirstEntry(CKObjectInfo&, Partition, CKDiskFile&) override { unused(); }
    Result readNextEntry(CKObjectInfo&, Partition, CKDiskFile&) override { unused(); }
};

// Disk A with the formatted partition B of that driver, and partition C of a type without one.
class OneFileVolume : public testing::Test {
protected:
    static constexpr std::uint16_t kKey = CKDOS::partitionKey('A', 'B');
    static constexpr std::uint8_t kForWriting = IKDOSDisk::kMountWritable;
    static constexpr std::uint16_t kUsable = 0x0E;

    OneFileVolume() {
        EXPECT_OK(rig.mount());
        EXPECT_OK(rig.setPartitions({MemoryDisk::partition(1, 'B', 10, 19, kUsable),
                                     MemoryDisk::partition(kFileSystemV1, 'C', 20, 29, kUsable)}));
        nameSparePage(disk);
        partition().setFileSystem(&driver);
    }

    CKPartition& partition() { return *disk.findPartitionById('B'); }

    // Declared before the rig and so destroyed after it, because partition B refers to the driver.
    OneFileDriver driver;
    MemoryDisk rig{kAT45DB642, DiskVersion::V3};
    IKDOSDisk& disk = rig.disk();
};

}  // namespace disk_testing
