#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ByteOrder.h"
#include "FlatDirEntry.h"
#include "FlatWrite.h"
#include "Result.h"

namespace VTR {

// A handle to one entry of the mounted FLAT volume. It owns nothing: opening looks the entry up and
// closing forgets it. Every result is also kept as the last error, and so is the code of a
// directory that could not be read, where an operation answers something other than a code.
class CKFile {
public:
    // Modes of open. Only Write and ReadWrite, without AtEnd, create the entry.
    static constexpr std::uint8_t kRead = 1;
    static constexpr std::uint8_t kWrite = 2;
    static constexpr std::uint8_t kReadWrite = kRead | kWrite;
    static constexpr std::uint8_t kAtEnd = 4;

    // An offset from the end counts backwards.
    enum class Origin { Start = 0, End = 1, Position = 2 };

    CKFile() = default;
    explicit CKFile(const char* name);
    virtual ~CKFile() = default;

    // A name has 1 to 26 characters and ends in neither '/' nor ':'. The directory lists it without
    // its first four characters. A name that is refused leaves the earlier one.
    virtual Result setName(const char* name);
    virtual const char* name() const { return name_.data(); }

    virtual Result lastError() const { return lastError_; }
    void setLastError(Result error) { lastError_ = error; }

    virtual bool exists();
    virtual Result remove();
    Result create();
    Result truncate(std::uint32_t length);

    Result open(std::uint8_t mode);
    Result close();

    // Opens the handle on the entry as it is now, created or not. Without an entry the handle is
    // closed, with size 0.
    FlatPageAddress refresh();

    // As last looked up. A closed handle refreshes first.
    virtual std::uint32_t size();
    FlatPageAddress firstPage();

    std::uint32_t position() const { return position_; }
    Result seek(std::int32_t offset, Origin origin);

    // Needs an open handle. OutOfRange, with nothing read, when fewer bytes remain.
    Result read(Bytes buffer);

    Result write(ConstBytes data);

    // The last element must be a terminator. The position stays.
    Result writeChunks(FlatChunkList list);

private:
    static constexpr std::size_t kNameCapacity = 32;
    static constexpr std::size_t kPrefixLength = 4;

    const char* flatName() const { return &name_[kPrefixLength]; }
    bool isOpen() const { return !firstPage_.isNone(); }
    Result record(Result result) { return lastError_ = result; }
    void recordUnlessAbsent(Result lookup);

    Result checkExists() const;
    Result openOn(const Expected<FlatDirEntry>& entry);
    Result refreshAfter(Result change);
    Expected<std::uint32_t> seekTarget(std::int32_t offset, Origin origin) const;

    std::array<char, kNameCapacity> name_{};
    Result lastError_ = Result::NotSupported;
    FlatPageAddress firstPage_;
    std::uint32_t size_ = 0;
    std::uint32_t position_ = 0;
};

}  // namespace VTR
