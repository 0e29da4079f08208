#include "objects/CKPathBuilder.h"

namespace VTR {

void CKPathBuilder::add(const char* component) {
    if (component != nullptr) components_.emplace_back(component);
}

void CKPathBuilder::join() {
    std::string joined;
    for (const std::string& component : components_) {
        if (&component != &components_.front() && !joined.ends_with(':')) joined += '/';
        joined += component;
    }
    components_ = {joined};
}

const std::string& CKPathBuilder::text() {
    if (components_.size() != 1) join();
    return components_.front();
}

}  // namespace VTR
