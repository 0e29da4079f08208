#include "FlatReadCache.h"

#include <algorithm>

#include "FlatPageIo.h"
#include "FlatPageStore.h"

namespace {

constinit FlatReadCache readCache;

bool leavesLinearArea(FlatPageAddress first, std::uint64_t contentEnd) {
    return first.isLinear() &&
           contentEnd > (kFlatLinearPages - first.stored()) * FlatDataPage::kPayloadBytes;
}

}  // namespace

Expected<ConstBytes> FlatReadCache::payload(FlatPageAddress page, std::uint32_t quarter) {
    const std::uint16_t number = flatAddressValue(page);
    const auto key = static_cast<std::int16_t>(number * FlatDataPage::kQuarters + quarter);

    // A search that finds nothing ends at the least recently used entry.
    auto* const taken = std::ranges::find(entries_.begin(), entries_.end() - 1, key, &Entry::key);
    const Bytes slot = slots_[taken->slot];
    if (taken->key != key) {
        taken->key = kEmpty;
        RETURN_IF_FAILED(flatReadPartChecked(flatOpenDevice(), number,
                                             FlatDataPage::quarterOffset(quarter), slot));
        taken->key = key;
    }
    std::rotate(entries_.begin(), taken, taken + 1);
    return ConstBytes(slot.first(FlatDataPage::kQuarterPayloadBytes));
}

void flatInitReadCache() {
    readCache = FlatReadCache();
}

void flatEmptyReadCache() {
    readCache.clear();
}

Result flatRead(FlatPageAddress first, std::uint32_t offset, Bytes destination) {
    if (destination.empty()) return Result::Ok;
    if (leavesLinearArea(first, std::uint64_t{offset} + destination.size())) return Result::Damaged;

    while (!destination.empty()) {
        const std::uint32_t quarter = offset / FlatDataPage::kQuarterPayloadBytes;
        const auto payload = readCache.payload(first.advancedBy(quarter / FlatDataPage::kQuarters),
                                               quarter % FlatDataPage::kQuarters);
        if (!payload) return payload.error();

        const ConstBytes rest = payload->subspan(offset % FlatDataPage::kQuarterPayloadBytes);
        const std::size_t count = std::min(rest.size(), destination.size());
        std::copy_n(rest.data(), count, destination.data());
        destination = destination.subspan(count);
        offset += count;
    }
    return Result::Ok;
}
