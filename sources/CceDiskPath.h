#pragma once

#include <string>
#include <utility>

namespace VKX {

// The root of a drive as the platform lists it, such as "E:\".
class CceDiskPath {
public:
    CceDiskPath() = default;
    explicit CceDiskPath(std::wstring path) : path_(std::move(path)) {}
    virtual ~CceDiskPath() = default;

    std::wstring getPath() const { return path_; }
    void setPath(std::wstring path) { path_ = std::move(path); }

    bool operator<(const CceDiskPath& other) const { return path_ < other.path_; }

private:
    std::wstring path_;
};

}  // namespace VKX
