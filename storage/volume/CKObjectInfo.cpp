#include "volume/CKObjectInfo.h"

#include <algorithm>

namespace VTR {

CKObjectInfo::CKObjectInfo(std::span<const std::uint8_t, kBytes> stored) {
    std::ranges::copy(stored, bytes_.begin());
}

std::string_view CKObjectInfo::name() const {
    const std::string_view field(reinterpret_cast<const char*>(bytes_.data()), kMaxNameLength);
    return field.substr(0, field.find('\0'));
}

void CKObjectInfo::setEntryName(std::string_view name) {
    std::fill_n(bytes_.begin(), kMaxNameLength, 0);
    std::ranges::copy(name.substr(0, kMaxNameLength), bytes_.begin());
}

bool CKObjectInfo::isNamed(std::string_view component) const {
    const std::string_view stored = name();
    return stored.substr(0, stored.find_first_of("/:", component.size())) == component;
}

void CKObjectInfo::copy(const CKObjectInfo& source) {
    const std::uint8_t reserved = bytes_[kReserved];
    bytes_ = source.bytes_;
    bytes_[kReserved] = reserved;
    setEntryName(source.name());
}

CKObjectInfo initObjectInfo(std::string_view name, EntryKind kind, CKAccess access) {
    CKObjectInfo info;
    info.setEntryName(name);
    info.bytes_[CKObjectInfo::kKind] = static_cast<std::uint8_t>(kind);
    info.bytes_[CKObjectInfo::kConstant] = 1;
    info.setAccess(access);
    return info;
}

}  // namespace VTR
