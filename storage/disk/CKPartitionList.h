#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "disk/CKPartitionDescriptor.h"

namespace VTR {

// The descriptors of a disk's partitions: at most four, none overlapping, no id twice.
// A descriptor keeps its address while the list holds it.
class CKPartitionList {
public:
    static constexpr std::size_t kCapacity = 4;

    std::size_t count() const { return descriptors_.size(); }

    // Null at and beyond count().
    CKPartitionDescriptor* descriptorAt(std::size_t index) const;
    CKPartitionDescriptor* findById(std::uint16_t id) const;

    // Puts the descriptor's two page bounds in order, then tests it against the others.
    bool canAdd(CKPartitionDescriptor& descriptor) const;
    [[nodiscard]] bool add(CKPartitionDescriptor descriptor);

    // Hands the descriptor over to the caller. Null when the list does not hold it.
    std::unique_ptr<CKPartitionDescriptor> remove(const CKPartitionDescriptor* descriptor);
    void clear() { descriptors_.clear(); }

    auto begin() const { return descriptors_.begin(); }
    auto end() const { return descriptors_.end(); }

private:
    std::vector<std::unique_ptr<CKPartitionDescriptor>> descriptors_;
};

// Whether two partitions share a page or their id.
bool partitionsCollide(const CKPartitionDescriptor& a, const CKPartitionDescriptor& b);

}  // namespace VTR
