#include "disk/RotatingPass.h"

#include <algorithm>
#include <utility>

#include "disk/AT45Mapping.h"
#include "disk/BootRecord.h"

namespace VTR {
namespace {

std::uint16_t scratchPageOf(const IKDataStorage& device) {
    return kBootSlots * kPageBytes / device.pageSize();
}

// Its first eight bytes are the fingerprint, big-endian. The others are erased.
std::uint16_t fingerprintPageOf(const IKDataStorage& device) {
    return scratchPageOf(device) + 1;
}

constexpr std::size_t kFingerprintHigh = 0;
constexpr std::size_t kFingerprintLow = 4;

// Every sector carries its own CRC, so a CRC over whole pages would miss differences between them.
constexpr std::uint64_t mix(std::uint64_t hash, std::uint64_t value) {
    constexpr std::uint64_t kOddMultiplier = 0x9E3779B97F4A7C15;
    const std::uint64_t product = (hash ^ value) * kOddMultiplier;
    return product ^ product >> 32;
}

std::uint64_t hashOf(ConstBytes page) {
    std::uint64_t hash = page.size();
    for (std::size_t at = 0; at < page.size(); at += sizeof(std::uint32_t)) {
        hash = mix(hash, loadBig32(page, at));
    }
    return hash;
}

std::vector<std::uint64_t> hashesOf(const std::vector<std::vector<std::uint8_t>>& pages) {
    std::vector<std::uint64_t> hashes(pages.size());
    std::ranges::transform(pages, hashes.begin(), hashOf);
    return hashes;
}

ConstBytes withoutErasedTail(ConstBytes bytes) {
    while (!bytes.empty() && bytes.back() == VHQ::kErasedByte) {
        bytes = bytes.first(bytes.size() - 1);
    }
    return bytes;
}

bool isErased(ConstBytes bytes) {
    return withoutErasedTail(bytes).empty();
}

PageImage sectorAt(ConstBytes page, std::size_t offset) {
    PageImage sector;
    std::ranges::copy(page.subspan(offset, kPageBytes), sector.begin());
    return sector;
}

}  // namespace

bool RotatingPass::hasRoomOn(const IKDataStorage& device) {
    return fingerprintPageOf(device) < device.sectorPageCount(kBootFlashSector);
}

RotatingPass::RotatingPass(IKDOSDisk& disk, std::uint8_t flashSector, std::uint16_t rotation)
    : disk_(disk),
      device_(*disk.storage()),
      flashSector_(flashSector),
      rotation_(rotation),
      first_(device_.sectorFirstPage(flashSector)),
      last_(device_.sectorLastPage(flashSector)) {}

std::uint16_t RotatingPass::rotationAfter() const {
    return rotation_ > 0 ? rotation_ - 1 : last_ - first_;
}

Result RotatingPass::leaveFingerprint() const {
    const auto pages = readPages(first_, last_);
    if (!pages) return pages.error();
    const std::uint64_t fingerprint = fingerprintOf(hashesOf(*pages));

    Page page(device_.pageSize(), VHQ::kErasedByte);
    storeBig32(page, kFingerprintHigh, static_cast<std::uint32_t>(fingerprint >> 32));
    storeBig32(page, kFingerprintLow, static_cast<std::uint32_t>(fingerprint));
    return transferResult(device_, device_.writePage(fingerprintPageOf(device_), 0, page));
}

Result RotatingPass::carryOut(PassStep step) const {
    if (step.page > last_) return Result::Ok;
    return transferResult(device_, device_.movePage(step.page, first_, last_,
                                                    scratchPageOf(device_), step.lastPageMoved));
}

Expected<PassStep> RotatingPass::findResumePage(std::uint16_t previousRotation) const {
    const auto pages = readPages(first_, last_);
    if (!pages) return pages.error();
    const auto aside = readPages(scratchPageOf(device_), fingerprintPageOf(device_));
    if (!aside) return aside.error();

    const Page& scratch = aside->front();
    const std::uint64_t fingerprint = std::uint64_t{loadBig32(aside->back(), kFingerprintHigh)}
                                          << 32 |
                                      loadBig32(aside->back(), kFingerprintLow);
    if (const auto step = resumeByFingerprint(*pages, scratch, fingerprint)) return *step;
    if (const auto step = resumeByComparing(*pages, scratch)) return *step;
    return resumeByScratchPage(*pages, scratch, previousRotation);
}

Expected<RotatingPass::Pages> RotatingPass::readPages(std::uint16_t first,
                                                      std::uint16_t last) const {
    Pages pages(last - first + 1, Page(device_.pageSize()));
    for (Page& page : pages) {
        RETURN_IF_FAILED(transferResult(device_, device_.readPage(first++, 0, page)));
    }
    return pages;
}

// The flash sector and its rotation are part of it, so that the last pass's fingerprint fits no
// other.
std::uint64_t RotatingPass::fingerprintOf(const std::vector<std::uint64_t>& pageHashes) const {
    std::uint64_t fingerprint = mix(mix(0, flashSector_), rotation_);
    for (const std::uint64_t hash : pageHashes) fingerprint = mix(fingerprint, hash);
    return fingerprint;
}

PassStep RotatingPass::stepThatFills(std::size_t gap) const {
    const std::uint16_t page = first_ + gap;
    return page == last_ ? PassStep{last_, true} : PassStep{static_cast<std::uint16_t>(page + 1)};
}

std::optional<PassStep> RotatingPass::resumeByFingerprint(const Pages& pages, const Page& scratch,
                                                          std::uint64_t fingerprint) const {
    std::vector<std::uint64_t> original = hashesOf(pages);
    if (fingerprintOf(original) == fingerprint) return PassStep{first_};

    // Each turn puts one more page back where it came from, and leaves the next one out.
    std::uint64_t movedDown = hashOf(scratch);
    for (std::size_t gap = 0; gap < original.size(); ++gap) {
        std::swap(original[gap], movedDown);
        if (fingerprintOf(original) == fingerprint && canBeGap(pages, gap, scratch)) {
            return stepThatFills(gap);
        }
    }
    return std::nullopt;
}

// Another writer may have changed a page since the fingerprint was left. The gap has no sound
// sector but those of the page that has left it and of the one that is to fill it.
bool RotatingPass::canBeGap(const Pages& pages, std::size_t index, const Page& scratch) const {
    const Page& left = index == 0 ? scratch : pages[index - 1];
    const Page& source = index + 1 == pages.size() ? scratch : pages[index + 1];
    for (std::size_t offset = 0; offset < scratch.size(); offset += kPageBytes) {
        PageImage sector = sectorAt(pages[index], offset);
        const auto isIn = [&](const Page& other) {
            PageImage copy = sectorAt(other, offset);
            return std::ranges::equal(dataArea(sector), dataArea(copy));
        };
        if (isSound(sector) && !isIn(left) && !isIn(source)) return false;
    }
    return true;
}

std::optional<PassStep> RotatingPass::resumeByComparing(const Pages& pages,
                                                        const Page& scratch) const {
    for (std::size_t index = 0; index < pages.size(); ++index) {
        const Page& page = pages[index];
        const bool isLast = index + 1 == pages.size();
        if (isTorn(page, isLast ? scratch : pages[index + 1])) return stepThatFills(index);
        if (!isLast && page == pages[index + 1] && !isErased(page)) return stepThatFills(index + 1);
    }
    return std::nullopt;
}

// No gap shows, so the pass is complete, has not begun, or has stopped among erased pages.
Expected<PassStep> RotatingPass::resumeByScratchPage(const Pages& pages, const Page& scratch,
                                                     std::uint16_t previousRotation) const {
    if (pages.back() == scratch && previousRotation != rotation_) {
        return PassStep{static_cast<std::uint16_t>(last_ + 1)};
    }
    const auto erased = std::ranges::find_if(pages, isErased);
    const bool mayHaveBegun =
        !isErased(scratch) && scratch != pages.front() && !isTorn(scratch, pages.front());
    if (erased == pages.end() || !mayHaveBegun) return PassStep{first_};

    const auto leftOver = endsAFlashSector(scratch);
    if (!leftOver) return leftOver.error();
    return *leftOver ? PassStep{first_} : stepThatFills(erased - pages.begin());
}

// That is where a finished pass has put what it left in the scratch page.
Expected<bool> RotatingPass::endsAFlashSector(const Page& content) const {
    for (std::uint8_t flashSector = 1; hasFlashSector(device_, flashSector); ++flashSector) {
        const std::uint16_t last = device_.sectorLastPage(flashSector);
        const auto pages = readPages(last, last);
        if (!pages) return pages.error();
        if (pages->front() == content) return true;
    }
    return false;
}

// A last sector that is erased may just never have been written. It is a tear only when the page
// starts like the one that was being copied into it.
bool RotatingPass::isTorn(const Page& page, const Page& source) const {
    PageImage lastSector = sectorAt(page, page.size() - kPageBytes);
    if (!isErased(lastSector)) return !isSound(lastSector);
    const ConstBytes head = withoutErasedTail(page);
    return !head.empty() && page != source && std::equal(head.begin(), head.end(), source.begin());
}

bool RotatingPass::isSound(PageBytes sector) const {
    const std::uint16_t stored = PageHeader(sector).checksum();
    return stored == disk_.checksum(dataArea(sector)) ||
           (device_.fixedChecksumMode() && stored == device_.fixedChecksumValue());
}

}  // namespace VTR
