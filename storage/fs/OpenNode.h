#pragma once

#include <utility>

#include "volume/CKPartition.h"

namespace VTR {

// Frees a node and its ancestors, as far as nobody holds them open. False when that would take the
// root.
bool releaseUnusedNodes(CKDirectoryNode& node);

// A node for the length of an operation: either opened for it, and closed with this object, or
// one that the caller's handle holds anyway.
class OpenNode {
public:
    static OpenNode opened(CKPartition& partition, CKDirectoryNode& node) {
        return {&partition, node};
    }
    static OpenNode heldByCaller(CKDirectoryNode& node) { return {nullptr, node}; }

    OpenNode(OpenNode&& other) noexcept
        : closeOn_(std::exchange(other.closeOn_, nullptr)), node_(other.node_) {}
    OpenNode& operator=(OpenNode&&) = delete;
    ~OpenNode();

    CKDirectoryNode& node() const { return node_; }

    // Leaves the closing to the caller.
    CKDirectoryNode* keepOpen() {
        closeOn_ = nullptr;
        return &node_;
    }

private:
    OpenNode(CKPartition* closeOn, CKDirectoryNode& node) : closeOn_(closeOn), node_(node) {}

    CKPartition* closeOn_;
    CKDirectoryNode& node_;
};

}  // namespace VTR
