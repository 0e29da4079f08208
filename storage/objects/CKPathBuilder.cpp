/*
 * Collects components until they are joined; a later add puts the joined text back as the first
 * component.
 */
#include "objects/CKPathBuilder.h"

#include <utility>

namespace VTR {

void CKPathBuilder::add(const char* component) {
    if (component == nullptr) return;
    if (joined_) {
        components_.push_back(std::move(*joined_));
        joined_.reset();
    }
    components_.emplace_back(component);
}

void CKPathBuilder::join() {
    std::string joined;
    for (const std::string& component : components_) {
        // The first component is told by its address, so an equal text later still gets its '/':
        // "a", "a" gives "a/a".
        if (&component != &components_.front() && !joined.ends_with(':')) joined += '/';
        joined += component;
    }
    joined_ = std::move(joined);
    components_.clear();
}

const std::string& CKPathBuilder::text() {
    if (!joined_) join();
    return *joined_;
}

}  // namespace VTR
