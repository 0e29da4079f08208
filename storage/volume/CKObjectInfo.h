#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ByteOrder.h"

namespace VTR {

enum class EntryKind : std::uint8_t { None = 0, File = 1, Directory = 2 };

// The rights of an entry. None by default.
class CKAccess {
public:
    static constexpr std::uint8_t kRead = 1;
    static constexpr std::uint8_t kWrite = 2;
    static constexpr std::uint8_t kReadWrite = kRead | kWrite;

    constexpr CKAccess() = default;

    // Bits other than the two rights are dropped.
    static constexpr CKAccess fromFlags(std::uint8_t flags) { return CKAccess(flags & kReadWrite); }

    constexpr std::uint8_t flags() const { return flags_; }
    constexpr bool canRead() const { return (flags_ & kRead) != 0; }
    constexpr bool canWrite() const { return (flags_ & kWrite) != 0; }

    constexpr bool operator==(const CKAccess&) const = default;

private:
    constexpr explicit CKAccess(std::uint8_t flags) : flags_(flags) {}

    std::uint8_t flags_ = 0;
};

// Name, kind, rights and size of an entry: the 24 bytes that end a directory entry, as stored.
class CKObjectInfo {
public:
    static constexpr std::size_t kBytes = 24;
    static constexpr std::size_t kMaxNameLength = 16;

    CKObjectInfo() = default;
    explicit CKObjectInfo(std::span<const std::uint8_t, kBytes> stored);

    std::span<const std::uint8_t, kBytes> bytes() const { return bytes_; }

    std::string_view name() const;
    void setEntryName(std::string_view name);

    // Whether a path component designates this entry. A stored name ends at a separator too.
    bool isNamed(std::string_view component) const;

    EntryKind kind() const { return static_cast<EntryKind>(bytes_[kKind]); }

    CKAccess access() const { return CKAccess::fromFlags(bytes_[kAccess]); }
    void setAccess(CKAccess access) { bytes_[kAccess] = access.flags(); }

    // Of a file, its length. Of a directory, 32 for each entry.
    std::uint32_t size() const { return loadBig32(bytes_, kSize); }
    void setSize(std::uint32_t size) { storeBig32(bytes_, kSize, size); }

    // Takes everything but the reserved byte.
    void copy(const CKObjectInfo& source);

    bool operator==(const CKObjectInfo&) const = default;

    friend CKObjectInfo initObjectInfo(std::string_view name, EntryKind kind, CKAccess access);

private:
    static constexpr std::size_t kKind = 16;
    static constexpr std::size_t kConstant = 17;
    static constexpr std::size_t kAccess = 18;
    static constexpr std::size_t kReserved = 19;
    static constexpr std::size_t kSize = 20;

    std::array<std::uint8_t, kBytes> bytes_{};
};

// The information of a new, empty entry.
CKObjectInfo initObjectInfo(std::string_view name, EntryKind kind, CKAccess access);

}  // namespace VTR
