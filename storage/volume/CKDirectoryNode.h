#pragma once

#include <memory>
#include <vector>

#include "Result.h"
#include "disk/PageFormat.h"
#include "volume/CKObjectInfo.h"

namespace VTR {

enum class NodeMode : std::uint32_t { None = 0, Exclusive = 1, Shared = 2 };

// An open entry in memory. The nodes of a partition form a tree under its root node, and an open
// node holds one count on itself and on each ancestor. The tree owns its nodes; a handle keeps a
// weak pointer, so it finds itself closed when a failed medium has forced an unmount.
class CKDirectoryNode : public std::enable_shared_from_this<CKDirectoryNode> {
public:
    // A node that is closed and linked nowhere.
    static std::shared_ptr<CKDirectoryNode> initFromEntry(Reference entry,
                                                          const CKObjectInfo& info);

    Reference entryRef() const { return entryRef_; }
    CKObjectInfo& info() { return info_; }
    const CKObjectInfo& info() const { return info_; }

    CKDirectoryNode* parent() const { return parent_; }
    const std::vector<std::shared_ptr<CKDirectoryNode>>& children() const { return children_; }

    std::uint8_t openCount() const { return openCount_; }
    NodeMode openMode() const { return openMode_; }

    // With `keepMode` the node is only counted: it neither takes the mode nor refuses for being
    // exclusive. OutOfRange when the count is full.
    Result open(NodeMode mode, bool keepMode);
    void close();

    // Changes whenever a file may have gained or lost units, which outdates other handles' cursors.
    std::uint32_t revision() const { return revision_; }
    void outdateCursors() { ++revision_; }
    void setNodeSize(std::uint32_t size) {
        info_.setSize(size);
        outdateCursors();
    }

private:
    friend class CKPartition;

    CKObjectInfo info_;
    Reference entryRef_;
    std::uint8_t openCount_ = 0;
    NodeMode openMode_ = NodeMode::None;
    std::uint32_t revision_ = 1;
    CKDirectoryNode* parent_ = nullptr;
    std::vector<std::shared_ptr<CKDirectoryNode>> children_;
};

}  // namespace VTR
