#include "fs/OpenNode.h"

namespace VTR {

bool releaseUnusedNodes(CKDirectoryNode& node) {
    for (CKDirectoryNode* unused = &node; unused->openCount() == 0;) {
        CKDirectoryNode* parent = unused->parent();
        if (!CKPartition::unlinkNode(*unused)) return false;
        unused = parent;
    }
    return true;
}

OpenNode::~OpenNode() {
    if (closeOn_ == nullptr) return;
    // Closing must not hide why the operation failed.
    const Result lastError = closeOn_->lastError();
    closeOn_->closeNodeChain(node_);
    closeOn_->setLastError(lastError);
    releaseUnusedNodes(node_);
}

}  // namespace VTR
