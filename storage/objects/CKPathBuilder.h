#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VTR {

// Joins components with '/', except behind a drive path. It can be added to after it was read.
class CKPathBuilder {
public:
    CKPathBuilder() = default;
    explicit CKPathBuilder(const char* first) { add(first); }

    // A null component is ignored.
    void add(const char* component);

    // Replaces the components by their joined text.
    void join();
    const std::string& text();

    // Drops the components. The text joined last stays until the builder is destroyed.
    void clear() { components_.clear(); }

private:
    std::vector<std::string> components_;
    std::optional<std::string> joined_;
};

}  // namespace VTR
