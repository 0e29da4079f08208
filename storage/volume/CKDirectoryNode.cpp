#include "volume/CKDirectoryNode.h"

namespace VTR {

std::shared_ptr<CKDirectoryNode> CKDirectoryNode::initFromEntry(Reference entry,
                                                                const CKObjectInfo& info) {
    auto node = std::make_shared<CKDirectoryNode>();
    node->entryRef_ = entry;
    node->info_.copy(info);
    return node;
}

Result CKDirectoryNode::open(NodeMode mode, bool keepMode) {
    if (openCount_ == UINT8_MAX) return Result::OutOfRange;
    if (mode == NodeMode::None) return Result::InvalidArgument;
    if (openMode_ == NodeMode::Exclusive && !keepMode) return Result::Busy;
    if (openMode_ == NodeMode::Shared && mode == NodeMode::Exclusive) return Result::Busy;
    if (openMode_ == NodeMode::None && !keepMode) openMode_ = mode;
    ++openCount_;
    return Result::Ok;
}

void CKDirectoryNode::close() {
    if (openCount_ > 0) --openCount_;
    if (openCount_ == 0) openMode_ = NodeMode::None;
}

}  // namespace VTR
