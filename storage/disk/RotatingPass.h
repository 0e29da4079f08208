#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "disk/IKDOSDisk.h"

namespace VTR {

// A call of IKDataStorage::movePage. Behind the last page nothing is left to do.
struct PassStep {
    std::uint16_t page;
    bool lastPageMoved = false;
};

// A refresh that moves every page of a flash sector down by one, the first page waiting in a
// scratch page until it takes the last place. Wherever the pass is cut off, all the content is
// there, and one page, the gap, holds a duplicate or is torn.
//
// Equal pages look just like the gap. So before a pass is announced, a fingerprint of the pages in
// their order is left behind the scratch page: the gap is a page without which they match it again.
// Both pages lie in flash sector 0, behind the boot slots.
class RotatingPass {
public:
    static constexpr std::uint16_t kUnknownRotation = 0xFFFF;

    static bool hasRoomOn(const IKDataStorage& device);

    RotatingPass(IKDOSDisk& disk, std::uint8_t flashSector, std::uint16_t rotation);

    std::uint16_t rotationAfter() const;

    Result leaveFingerprint() const;
    Result carryOut(PassStep step) const;

    // Where to go on. A pass whose writer left no fingerprint is judged by comparing its pages, and
    // in the last resort by the scratch page and the rotation in the record before the one in
    // force.
    Expected<PassStep> findResumePage(std::uint16_t previousRotation) const;

private:
    using Page = std::vector<std::uint8_t>;
    using Pages = std::vector<Page>;

    Expected<Pages> readPages(std::uint16_t first, std::uint16_t last) const;
    std::uint64_t fingerprintOf(const std::vector<std::uint64_t>& pageHashes) const;
    PassStep stepThatFills(std::size_t gap) const;

    std::optional<PassStep> resumeByFingerprint(const Pages& pages, const Page& scratch,
                                                std::uint64_t fingerprint) const;
    std::optional<PassStep> resumeByComparing(const Pages& pages, const Page& scratch) const;
    Expected<PassStep> resumeByScratchPage(const Pages& pages, const Page& scratch,
                                           std::uint16_t previousRotation) const;

    bool canBeGap(const Pages& pages, std::size_t index, const Page& scratch) const;
    Expected<bool> endsAFlashSector(const Page& content) const;
    bool isTorn(const Page& page, const Page& source) const;
    bool isSound(PageBytes sector) const;

    IKDOSDisk& disk_;
    IKDataStorage& device_;
    std::uint8_t flashSector_;
    std::uint16_t rotation_;
    std::uint16_t first_;
    std::uint16_t last_;
};

}  // namespace VTR
