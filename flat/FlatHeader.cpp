#include "FlatHeader.h"

#include <algorithm>
#include <utility>

#include "FlatNameField.h"
#include "FlatPageIo.h"
#include "FlatPageStore.h"

namespace {

constexpr FlatPageAddress kFirstCopy{0};
constexpr std::string_view kMagic = "FLAT";

constexpr std::size_t kName = 8;
constexpr std::size_t kNameBytes = 64;
constexpr std::size_t kLastRing = 76;
constexpr std::size_t kCopyPage = 84;
constexpr std::size_t kDirectoryRing = 88;
constexpr std::size_t kInvalidated = 92;
constexpr std::size_t kFieldBytes = 96;

bool isLiveHeader(const FlatHeader& header) {
    return FlatPageTrailer::type(header.bytes) == FlatPageType::Header &&
           loadLittle32(header.bytes, kInvalidated) == 0;
}

ConstBytes bodyOf(const FlatHeader& header) {
    return ConstBytes(header.bytes).first(kFlatBodyBytes);
}

}  // namespace

void flatBuildHeader(FlatHeader& header, std::string_view name, FlatPageAddress copyPage) {
    flatClearPage(header.bytes);
    FlatPageTrailer::setType(header.bytes, FlatPageType::Header);

    const Bytes fields = Bytes(header.bytes).first(kFieldBytes);
    std::ranges::fill(fields, 0);
    std::ranges::copy(kMagic, fields.begin());
    flatStoreName(fields.subspan(kName, kNameBytes), name);
    storeLittle32(fields, kLastRing, kFlatDirectoryRing);
    storeLittle32(fields, kCopyPage, flatAddressValue(copyPage));
    storeLittle32(fields, kDirectoryRing, kFlatDirectoryRing);
}

std::uint32_t flatHeaderCopyPage(const FlatHeader& header) {
    return loadLittle32(header.bytes, kCopyPage);
}

FlatPageAddress flatSecondCopy(const FlatHeader& header) {
    return FlatPageAddress(static_cast<std::uint16_t>(flatHeaderCopyPage(header)));
}

std::uint32_t flatFirstRawPage(const FlatHeader& header) {
    constexpr std::uint32_t kAddressSpace = std::uint32_t{1} << 16;
    const std::uint64_t end =
        (std::uint64_t{loadLittle32(header.bytes, kLastRing)} + 1) * kFlatRingPages;
    return std::in_range<std::uint32_t>(end) ? static_cast<std::uint32_t>(end) : kAddressSpace;
}

bool flatHeadersMatch(const FlatHeader& a, const FlatHeader& b, FlatPartitionName name) {
    return isLiveHeader(a) && isLiveHeader(b) && std::ranges::equal(bodyOf(a), bodyOf(b)) &&
           (!name || flatNameMatches(bodyOf(a).subspan(kName, kNameBytes), *name));
}

Expected<FlatHeader> flatReadHeaderPair(FlatPartitionName name) {
    FlatHeader first;
    RETURN_IF_FAILED(flatReadHeaderPage(kFirstCopy, first.bytes));

    const FlatPageAddress copyPage = flatSecondCopy(first);
    if (copyPage.stored() >= flatOpenDevice().pageCount()) return Result::Damaged;
    FlatHeader second;
    RETURN_IF_FAILED(flatReadHeaderPage(copyPage, second.bytes));

    if (!flatHeadersMatch(first, second, name)) return Result::Damaged;
    return first;
}

bool flatHeaderValid(FlatPartitionName name) {
    return !failed(flatReadHeaderPair(name).error());
}

Expected<FlatHeader> flatProbeHeaderPair() {
    if (flatOpenDevice().pageSize() != kFlatPageBytes) return Result::NotFound;
    std::optional<FlatHeader> header;
    const Result read = flatRetryRead([&] {
        auto pair = flatReadHeaderPair();
        if (pair) header = *pair;
        return pair.error() == Result::Damaged ? Result::Ok : pair.error();
    });
    if (read == Result::MediumError) return read;
    if (!header) return Result::NotFound;
    return *header;
}

Result flatProbePartition() {
    return flatProbeHeaderPair().error();
}

bool flatInvalidateHeader() {
    auto header = flatReadHeaderPair();
    if (!header) return false;
    storeLittle32(header->bytes, kInvalidated, 1);
    return !failed(flatStorePage(flatSecondCopy(*header), header->bytes));
}
