#include "FlatVolume.h"

#include <algorithm>

#include "FlatHeader.h"
#include "FlatPageIo.h"
#include "FlatPageStore.h"
#include "FlatReadCache.h"

namespace {

constexpr FlatPageAddress kFixedDirectory{1};

bool mounted = false;

// The directory of a volume that has no directory page: the one it was mounted with, kept only in
// memory.
FlatDirectoryPage unstoredDirectory;

bool lastCommitFailed = false;

// Behind it lie the record pages and the host's raw area.
std::uint32_t fileSystemEnd = 0;

// The headers let it lie anywhere, in the directory ring too.
FlatPageAddress headerCopy;

// What is wrong with the page is an answer, while a device that fails has given none and is asked
// again.
Result readUntilDelivered(FlatPageAddress address, FlatPageBytes directory) {
    Result result = Result::Ok;
    RETURN_IF_FAILED(flatRetryRead([&] {
        result = flatReadDirectoryPage(address, directory);
        return result == Result::MediumError ? result : Result::Ok;
    }));
    return result;
}

// Passing over a page that was not delivered could make an older directory current, and the next
// write would then destroy newer content.
Result findCurrentDirectory() {
    FlatPageBuffer page;
    for (std::uint16_t index = 0; index < kFlatRingPages; ++index) {
        const FlatPageAddress address = flatDirectoryAddress(index);
        const Result read = readUntilDelivered(address, page);
        if (read == Result::MediumError) return read;
        if (failed(read) || FlatPageTrailer::sequence(page) <= flatWriteSequence) continue;
        flatWriteSequence = FlatPageTrailer::sequence(page);
        flatCurrentDirectory = address;
    }
    return Result::Ok;
}

// Storing a directory over the header's second copy would take the partition away.
FlatPageAddress passingOverHeaderCopy(FlatPageAddress logPage) {
    return logPage == headerCopy ? logPage.advancedBy(1) : logPage;
}

Result startDirectoryLog(FlatDirectoryPage initial) {
    flatCurrentDirectory = passingOverHeaderCopy(flatDirectoryAddress(0));
    return flatStoreDirectoryPage(flatCurrentDirectory, initial.bytes());
}

bool claimsPages(const FlatDirectoryPage& directory) {
    return std::ranges::any_of(directory.entries(), [](const FlatDirEntry& entry) {
        return flatEntryEndAddress(entry).stored() != 0;
    });
}

// Without valid headers, what page 1 holds is left over from another use of the memory.
Result resetFixedDirectory() {
    FlatDirectoryPage fixed;
    const Result read = readUntilDelivered(kFixedDirectory, fixed.bytes());
    if (read == Result::MediumError) return read;
    if (!failed(read) && !claimsPages(fixed)) return Result::Ok;

    flatInitDirectoryPage(fixed);
    return flatStoreDirectoryPage(kFixedDirectory, fixed.bytes());
}

// The headers tell where the file system ends; a memory without them gets the meter's layout.
Result takeLayout(const Expected<FlatHeader>& header) {
    if (!header && header.error() != Result::NotFound) return header.error();
    fileSystemEnd = header ? flatFirstRawPage(*header) : kFlatLayoutEnd;
    headerCopy = header ? flatSecondCopy(*header) : FlatPageAddress();
    return Result::Ok;
}

Result mount(const FlatDirectoryPage& initial) {
    const auto header = flatProbeHeaderPair();
    RETURN_IF_FAILED(takeLayout(header));
    RETURN_IF_FAILED(findCurrentDirectory());
    // A volume whose directory ring lies behind its end takes no change, and the pages there may
    // hold the host's raw data: its directory is never stored.
    if (flatCurrentDirectory.isNone()) {
        if (failed(flatCheckDirectoryRing())) {
            unstoredDirectory = initial;
        } else {
            RETURN_IF_FAILED(startDirectoryLog(initial));
        }
    }
    if (!header) RETURN_IF_FAILED(resetFixedDirectory());
    mounted = true;
    return Result::Ok;
}

void forgetVolume() {
    flatEmptyReadCache();
    flatWriteSequence = 0;
    flatCurrentDirectory = {};
    flatInitDirectoryPage(unstoredDirectory);
    mounted = false;
    lastCommitFailed = false;
    fileSystemEnd = 0;
    headerCopy = {};
}

}  // namespace

void flatInitGlobals() {
    flatInitReadCache();
    forgetVolume();
    flatDevice = nullptr;
    flatDiagnosticText = nullptr;
}

Result flatMountDirectory(const FlatDirectoryPage& initial) {
    forgetVolume();
    const Result result = mount(initial);
    if (failed(result)) forgetVolume();
    return result;
}

Result flatUnmount() {
    forgetVolume();
    return Result::Ok;
}

bool flatIsMounted() {
    return mounted;
}

std::uint32_t flatVolumeEnd() {
    return std::min<std::uint32_t>(fileSystemEnd, flatOpenDevice().pageCount());
}

FlatPageAddress flatHeaderCopy() {
    return headerCopy;
}

bool flatLiesInSoundRing(const FlatDirectoryPage& directory, const FlatDirEntry& entry) {
    if (entry.firstPage().isLinear()) return false;
    const std::uint8_t ring = entry.firstPage().ring();
    return std::ranges::all_of(directory.entries(), [&](const FlatDirEntry& other) {
        return !other.reachesInto(ring) || other.isSound(flatVolumeEnd());
    });
}

Result flatCheckDirectoryRing() {
    return flatVolumeEnd() >= flatRingEnd(kFlatDirectoryRing) ? Result::Ok : Result::Damaged;
}

Result flatLoadFixedDirectory(FlatDirectoryPage& directory) {
    return flatRetryRead([&] {
        const Result read = flatReadDirectoryPage(kFixedDirectory, directory.bytes());
        const bool erased = read == Result::CheckFailed && flatIsErased(directory.bytes());
        if (!erased && read != Result::Damaged) return read;
        flatInitDirectoryPage(directory);
        return Result::Ok;
    });
}

Result flatLoadCurrentDirectory(FlatDirectoryPage& directory) {
    CKPCErrorManager::require(flatIsMounted());
    if (!flatCurrentDirectory.isNone()) {
        return flatLoadDirectoryPage(flatCurrentDirectory, directory.bytes());
    }
    directory = unstoredDirectory;
    return Result::Ok;
}

Result flatCommitDirectory(FlatDirectoryPage& directory) {
    CKPCErrorManager::require(!flatCurrentDirectory.isNone());
    const FlatPageAddress next = passingOverHeaderCopy(flatCurrentDirectory.advancedBy(1));
    const Result stored = flatStoreDirectoryPage(next, directory.bytes());
    lastCommitFailed = failed(stored);
    if (!lastCommitFailed) flatCurrentDirectory = next;
    return stored;
}

Result flatRevokeFailedCommit() {
    if (!lastCommitFailed) return Result::Ok;
    FlatDirectoryPage current;
    RETURN_IF_FAILED(flatLoadCurrentDirectory(current));
    return flatCommitDirectory(current);
}
