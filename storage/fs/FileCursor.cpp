#include "fs/FileCursor.h"

#include <algorithm>

namespace VTR {
namespace {

CKDirectoryNode& openNodeOf(CKDiskFile& file) {
    CKPCErrorManager::require(file.node() != nullptr);
    return *file.node();
}

}  // namespace

FileCursor::FileCursor(FlashVolume& volume, CKDiskFile& file)
    : volume_(volume),
      node_(openNodeOf(file)),
      unitBytes_(volume.pages().descriptor().unitBytes()),
      size_(node_.info().size()),
      at_(file.position()),
      file_(file) {
    at_.position = std::min(at_.position, size_);
}

void FileCursor::publish() {
    if (size_ != node_.info().size()) {
        const bool wasCurrent = at_.revision == node_.revision();
        node_.setNodeSize(size_);
        if (wasCurrent) at_.revision = node_.revision();
    }
    file_.position() = at_;
}

FileCursor::UnitPlace FileCursor::entryAndUnit(std::uint32_t position) const {
    const std::uint32_t byte = position == size_ && position > 0 ? position - 1 : position;
    const std::uint32_t unit = byte / unitBytes_;
    return {unit / IndexEntry::kUnits, unit % IndexEntry::kUnits};
}

std::uint32_t FileCursor::chunkLength(std::size_t remaining) const {
    std::uint32_t length = unitBytes_ - at_.position % unitBytes_;
    if (bytesLeft() > 0) length = std::min(length, bytesLeft());
    return std::min<std::size_t>(length, remaining);
}

Result FileCursor::rewind() {
    at_.reset(node_.entryRef());
    if (size_ > 0 && node_.info().kind() == EntryKind::File) {
        const auto entry = DirectoryTree(volume_).readEntry(node_.entryRef());
        if (!entry) return entry.error();
        const auto before = linkOf(entry->firstChild, Direction::Backward);
        if (!before) return before.error();
        if (*before != kNil) return Result::Damaged;
        at_.indexEntry = entry->firstChild;
        RETURN_IF_FAILED(loadUnitRef(0));
    }
    at_.revision = node_.revision();
    return Result::Ok;
}

Result FileCursor::seek(std::uint32_t target) {
    if (target > size_) return Result::BeyondEnd;
    if (at_.revision != node_.revision()) RETURN_IF_FAILED(rewind());

    const UnitPlace from = entryAndUnit(at_.position);
    const UnitPlace to = entryAndUnit(target);
    const Direction direction = target > at_.position ? Direction::Forward : Direction::Backward;
    const auto [lower, higher] = std::minmax(from.indexEntryNumber, to.indexEntryNumber);
    for (std::uint32_t step = lower; step < higher; ++step) {
        RETURN_IF_FAILED(stepIndexEntry(direction));
    }
    if (to != from) RETURN_IF_FAILED(loadUnitRef(to.unitIndex));
    at_.position = target;
    return Result::Ok;
}

Result FileCursor::read(Bytes buffer, const Progress& progress) {
    CKPCErrorManager::require(buffer.size() <= bytesLeft());
    RETURN_IF_FAILED(seek(at_.position));
    for (std::uint32_t done = 0; done < buffer.size();) {
        const std::uint32_t length = chunkLength(buffer.size() - done);
        auto page = readUnitPage();
        if (!page) return page.error();
        std::ranges::copy(bytesAtPosition(*page, length), buffer.begin() + done);
        page->releasePage();
        done += length;
        if (progress) progress(done);
        RETURN_IF_FAILED(seek(at_.position + length));
    }
    return Result::Ok;
}

Result FileCursor::verifyChain() {
    for (std::uint64_t position = 0; position < size_; position += unitBytes_) {
        RETURN_IF_FAILED(seek(position));
        RETURN_IF_FAILED(readUnitPage().error());
    }
    return Result::Ok;
}

Expected<PageLease> FileCursor::readUnitPage() {
    return volume_.pages().readTypedPage(at_.unit.page(), PageType::Data);
}

Bytes FileCursor::bytesAtPosition(const PageLease& unitPage, std::uint32_t length) const {
    const std::size_t unitOffset = at_.unit.slot() * kSlotBytes + at_.position % unitBytes_;
    return dataArea(unitPage.image()).subspan(unitOffset, length);
}

Expected<PageLease> FileCursor::readIndexPage(Reference entry) {
    return volume_.pages().readTypedPage(entry.page(), PageType::Index);
}

Expected<Reference> FileCursor::linkOf(Reference entry, Direction direction) {
    const auto page = readIndexPage(entry);
    if (!page) return page.error();
    return direction == Direction::Forward ? indexNextOf(page->image(), entry.slot())
                                           : indexPreviousOf(page->image(), entry.slot());
}

Expected<Reference> FileCursor::nextIndexEntry(Direction direction) {
    const auto neighbour = linkOf(at_.indexEntry, direction);
    if (!neighbour) return neighbour;
    if (*neighbour == kNil) return Result::Damaged;

    // In a chain that runs in a circle, some entry does not link back.
    const auto back = linkOf(
        *neighbour, direction == Direction::Forward ? Direction::Backward : Direction::Forward);
    if (!back) return back;
    if (*back != at_.indexEntry) return Result::Damaged;
    return neighbour;
}

Result FileCursor::stepIndexEntry(Direction direction) {
    const auto neighbour = nextIndexEntry(direction);
    if (neighbour) at_.indexEntry = *neighbour;
    return neighbour.error();
}

Expected<Reference> FileCursor::unitRefAt(unsigned indexInEntry) {
    const auto page = readIndexPage(at_.indexEntry);
    if (!page) return page.error();
    const Reference found = unitRefOf(page->image(), at_.indexEntry.slot(), indexInEntry);
    const bool startsAUnit = found.slot() * kSlotBytes % unitBytes_ == 0;
    if (found == kNil || !startsAUnit) return Result::Damaged;
    return found;
}

Result FileCursor::loadUnitRef(unsigned indexInEntry) {
    const auto found = unitRefAt(indexInEntry);
    if (found) at_.unit = *found;
    return found.error();
}

}  // namespace VTR
