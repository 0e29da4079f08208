/*
 * Takes paths apart as text and finds the partition that a drive path names. normalise walks the
 * separators and lets goUp undo components, and pathBetween compares two paths component by
 * component and normalises the way it builds. The scratch text is a single buffer for the whole
 * process, replaced by each allocPathScratch.
 */
#include "objects/Paths.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "volume/CKDOS.h"
#include "volume/CKPartition.h"

namespace VTR {
namespace {

constexpr std::size_t kColonIndex = kDrivePathLength - 1;

std::unique_ptr<char[]> pathScratch;

std::optional<std::size_t> behind(std::size_t separator) {
    if (separator == std::string_view::npos) return std::nullopt;
    return separator + 1;
}

// `kept` is a run of components, each with its separator. True when it has absorbed a "..".
bool goUp(std::string& kept) {
    // With nothing to undo, the ".." has to stay, as in the relative path "../x".
    if (kept.empty()) return false;
    const std::string_view withoutSeparator(kept.data(), kept.size() - 1);
    const std::size_t last = lastSeparatorEnd(withoutSeparator).value_or(0);
    // A ".." that was kept cannot be undone by another, so "../../x" keeps both.
    if (withoutSeparator.substr(last) == kParentDirectory) return false;
    // "AB:dir/" shrinks to "AB:". The drive path itself is never removed, yet the ".." counts as
    // absorbed, so "AB:../x" becomes "AB:x".
    if (kept.size() != kDrivePathLength || !hasDrivePrefix(kept)) kept.resize(last);
    return true;
}

// The path must be at least kDrivePathLength long; pathBetween checks this for both of its paths.
std::vector<std::string_view> componentsBehindDrive(std::string_view path) {
    std::vector<std::string_view> components;
    for (path.remove_prefix(kDrivePathLength); !path.empty();) {
        const std::size_t length = firstComponentLength(path);
        components.push_back(path.substr(0, length));
        // The last component may have no '/' behind it, and removing length + 1 would then pass
        // the end.
        path.remove_prefix(std::min(length + 1, path.size()));
    }
    return components;
}

// The text may lie in the buffer that it replaces.
void replaceBuffer(std::unique_ptr<char[]>& slot, std::string_view text) {
    // The array starts zeroed, so the extra byte ends the text. The old buffer is freed only by
    // the move, after the copy.
    auto buffer = std::make_unique<char[]>(text.size() + 1);
    std::ranges::copy(text, buffer.get());
    slot = std::move(buffer);
}

}  // namespace

bool hasDrivePrefix(std::string_view text) {
    return text.size() >= kDrivePathLength && text[kColonIndex] == ':';
}

bool pathHasValidColons(std::string_view text) {
    return std::ranges::count(text, ':') == (hasDrivePrefix(text) ? 1 : 0);
}

std::optional<std::size_t> nextSeparatorEnd(std::string_view text, std::size_t from) {
    return behind(text.find_first_of(kPathSeparators, from));
}

std::optional<std::size_t> lastSeparatorEnd(std::string_view text) {
    return behind(text.find_last_of(kPathSeparators));
}

std::size_t componentCount(std::string_view text) {
    // A drive path counts as a component of its own: "AB:dir/file" gives 3.
    return 1 + std::ranges::count(text, '/') + std::ranges::count(text, ':');
}

std::size_t firstComponentLength(std::string_view text) {
    return std::min(text.find('/'), text.size());
}

bool isDotName(std::string_view name) {
    return name == kSameDirectory || name == kParentDirectory;
}

bool endsInDotName(std::string_view path) {
    // For a path of separators alone the search yields npos, and adding 1 wraps to 0, which leaves
    // an empty path.
    path = path.substr(0, path.find_last_not_of(kPathSeparators) + 1);
    return isDotName(path.substr(lastSeparatorEnd(path).value_or(0)));
}

// "AB:dir/./x/../y/" keeps "AB:" and "dir/", drops "./", takes "x/" back at "..", adds "y/" and
// loses the final '/', giving "AB:dir/y". Only components with a separator behind them are
// examined, so "AB:dir/.." stays as it is.
std::string normalise(std::string_view path) {
    std::string kept;
    while (const auto end = nextSeparatorEnd(path)) {
        const std::string_view component = path.substr(0, *end - 1);
        const bool vanishes = component.empty() || component == kSameDirectory ||
                              (component == kParentDirectory && goUp(kept));
        if (!vanishes) kept += path.substr(0, *end);
        path.remove_prefix(*end);
    }
    kept += path;
    if (kept.ends_with('/')) kept.pop_back();
    return kept;
}

std::optional<std::string> pathBetween(std::string_view from, std::string_view to) {
    if (!hasDrivePrefix(from) || !to.starts_with(from.substr(0, kDrivePathLength))) {
        return std::nullopt;
    }
    const auto start = componentsBehindDrive(from);
    const auto target = componentsBehindDrive(to);
    // From "AB:a/b" to "AB:a/c" the two part at "b" and "c": one "../" for what is left of the
    // start, then "c/", which normalises to "../c". Equal paths leave nothing and answer ".".
    auto [up, down] = std::mismatch(start.begin(), start.end(), target.begin(), target.end());

    std::string way;
    for (; up != start.end(); ++up) way += "../";
    for (; down != target.end(); ++down) way.append(*down).push_back('/');
    return way.empty() ? "." : normalise(way);
}

Expected<Drive> resolveDrive(std::string_view path) {
    if (!hasDrivePrefix(path)) return Result::InvalidArgument;
    const IKDOSDisk* disk = CKDOS::instance().findDisk(path[0]);
    CKPartition* partition = disk != nullptr ? disk->findPartitionById(path[1]) : nullptr;
    // Drive holds references, so both the partition and its driver must exist before one is made.
    if (partition == nullptr || partition->fileSystem() == nullptr) return Result::NotFound;
    return Drive{*partition, *partition->fileSystem()};
}

const char* allocPathScratch(std::string_view text) {
    replaceBuffer(pathScratch, text);
    return pathScratch.get();
}

void freePathScratch() {
    pathScratch.reset();
}

}  // namespace VTR
