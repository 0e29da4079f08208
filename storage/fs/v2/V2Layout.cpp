#include "fs/v2/V2Layout.h"

namespace VTR {
namespace {

constexpr unsigned kRoots = 2;

// Two roots, two tables and the root directory.
constexpr unsigned kMinPages = 5;

}  // namespace

V2Layout::V2Layout(unsigned pages) : pages_(pages), tables_(mapPagesFor(pages - kRoots)) {}

std::optional<V2Layout> V2Layout::of(unsigned pages) {
    if (pages < kMinPages || pages > kMaxPartitionPages) return std::nullopt;
    return V2Layout(pages);
}

}  // namespace VTR
