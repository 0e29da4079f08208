#include "disk/CKPartitionList.h"

#include <algorithm>
#include <utility>

namespace VTR {

bool partitionsCollide(const CKPartitionDescriptor& a, const CKPartitionDescriptor& b) {
    return a.id == b.id || (a.firstPage <= b.lastPage && b.firstPage <= a.lastPage);
}

CKPartitionDescriptor* CKPartitionList::descriptorAt(std::size_t index) const {
    CKPCErrorManager::require(index < kCapacity);
    return index < count() ? descriptors_[index].get() : nullptr;
}

CKPartitionDescriptor* CKPartitionList::findById(std::uint16_t id) const {
    for (const auto& held : descriptors_) {
        if (held->id == id) return held.get();
    }
    return nullptr;
}

bool CKPartitionList::canAdd(CKPartitionDescriptor& descriptor) const {
    if (descriptor.firstPage > descriptor.lastPage) {
        std::swap(descriptor.firstPage, descriptor.lastPage);
    }
    return descriptor.firstPage >= CKPartitionDescriptor::kLowestFirstPage &&
           std::ranges::none_of(descriptors_, [&descriptor](const auto& held) {
               return partitionsCollide(*held, descriptor);
           });
}

bool CKPartitionList::add(CKPartitionDescriptor descriptor) {
    if (!canAdd(descriptor) || count() == kCapacity) return false;
    descriptors_.push_back(std::make_unique<CKPartitionDescriptor>(descriptor));
    return true;
}

std::unique_ptr<CKPartitionDescriptor> CKPartitionList::remove(
    const CKPartitionDescriptor* descriptor) {
    const auto found = std::ranges::find_if(
        descriptors_, [descriptor](const auto& held) { return held.get() == descriptor; });
    if (found == descriptors_.end()) return nullptr;
    auto removed = std::move(*found);
    descriptors_.erase(found);
    return removed;
}

}  // namespace VTR
