#include "CKFile.h"

#include <string_view>
#include <utility>

#include "FlatEntries.h"
#include "FlatReadCache.h"
#include "FlatVolume.h"

namespace VTR {
namespace {

constexpr std::size_t kLongestName = 26;

bool isAcceptable(std::string_view name) {
    return !name.empty() && name.size() <= kLongestName && name.back() != '/' && name.back() != ':';
}

Expected<FlatDirEntry> findCreated(std::string_view name) {
    if (!flatIsMounted()) return Result::NotFound;
    auto entry = flatLookUp(name);
    if (entry && !entry->isCreated()) return Result::NotFound;
    return entry;
}

}  // namespace

CKFile::CKFile(const char* name) {
    lastError_ = CKFile::setName(name);
}

Result CKFile::setName(const char* name) {
    if (name == nullptr || !isAcceptable(name)) return record(Result::InvalidArgument);
    decltype(name_) padded{};
    std::string_view(name).copy(padded.data(), kLongestName);
    name_ = padded;
    return record(Result::Ok);
}

bool CKFile::exists() {
    const Result found = checkExists();
    recordUnlessAbsent(found);
    return !failed(found);
}

Result CKFile::remove() {
    return record(flatRemove(flatName()));
}

Result CKFile::create() {
    if (name_.front() == '\0') return record(Result::NotFound);
    return refreshAfter(flatCreate(flatName()));
}

Result CKFile::truncate(std::uint32_t length) {
    return refreshAfter(flatTruncate(flatName(), length));
}

Result CKFile::open(std::uint8_t mode) {
    const auto entry = findCreated(flatName());
    const bool creates = mode == kWrite || mode == kReadWrite;
    if (creates && entry.error() == Result::NotFound) return create();

    position_ = entry && (mode & kAtEnd) != 0 ? entry->size() : 0;
    return record(entry ? openOn(entry) : entry.error());
}

Result CKFile::close() {
    if (!isOpen()) return record(Result::NotOpen);
    firstPage_ = {};
    return record(Result::Ok);
}

FlatPageAddress CKFile::refresh() {
    recordUnlessAbsent(openOn(flatLookUp(flatName())));
    return firstPage_;
}

std::uint32_t CKFile::size() {
    if (!isOpen()) refresh();
    return size_;
}

FlatPageAddress CKFile::firstPage() {
    return isOpen() ? firstPage_ : refresh();
}

Result CKFile::seek(std::int32_t offset, Origin origin) {
    const Result found = checkExists();
    if (failed(found)) return record(found == Result::NotFound ? Result::WrongKind : found);
    if (!isOpen()) return record(Result::NotFound);

    const auto target = seekTarget(offset, origin);
    if (!target) return record(target.error());
    if (*target > size_) return record(Result::BeyondEnd);
    position_ = *target;
    return record(Result::Ok);
}

Result CKFile::read(Bytes buffer) {
    CKPCErrorManager::require(isOpen());
    // A truncation may have left the position behind the end.
    if (position_ > size_ || buffer.size() > size_ - position_) return record(Result::OutOfRange);
    RETURN_IF_FAILED(record(flatRead(firstPage_, position_, buffer)));
    position_ += buffer.size();
    return Result::Ok;
}

Result CKFile::write(ConstBytes data) {
    RETURN_IF_FAILED(refreshAfter(flatWrite(flatName(), position_, data)));
    position_ += data.size();
    return Result::Ok;
}

Result CKFile::writeChunks(FlatChunkList list) {
    CKPCErrorManager::require(!list.empty() && list.back().isTerminator());
    return refreshAfter(flatWriteChunks(flatName(), list));
}

void CKFile::recordUnlessAbsent(Result lookup) {
    if (failed(lookup) && lookup != Result::NotFound) lastError_ = lookup;
}

Result CKFile::checkExists() const {
    return flatIsMounted() ? flatExists(flatName()) : Result::NotFound;
}

Result CKFile::openOn(const Expected<FlatDirEntry>& entry) {
    firstPage_ = entry ? entry->firstPage() : FlatPageAddress();
    size_ = entry ? entry->size() : 0;
    return entry.error();
}

Result CKFile::refreshAfter(Result change) {
    const Result lookup = openOn(flatLookUp(flatName()));
    return record(failed(change) ? change : lookup);
}

Expected<std::uint32_t> CKFile::seekTarget(std::int32_t offset, Origin origin) const {
    std::int64_t target = 0;
    switch (origin) {
        case Origin::Start: target = offset; break;
        case Origin::Position: target = std::int64_t{position_} + offset; break;
        case Origin::End:
            if (offset < 0) return Result::InvalidArgument;
            target = std::int64_t{size_} - offset;
            if (target < 0) return Result::BeyondEnd;
            break;
    }
    if (!std::in_range<std::uint32_t>(target)) return Result::InvalidArgument;
    return static_cast<std::uint32_t>(target);
}

}  // namespace VTR
