#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/MemoryFileSystem.h"

namespace crash {

// Every trial starts with these two files, whose units share their pages.
inline const std::string kFile = "AB:file";
inline const std::string kOther = "AB:other";
inline constexpr std::uint32_t kFileBytes = 900;

// The file whose chain some trials free.
inline const std::string kDoomed = "AB:doomed";

using Step = std::function<Result(support::MemoryFileSystem&)>;

// It is given a handle that has kFile open for writing.
using Operation = std::function<Result(support::MemoryFileSystem&, VTR::CKDiskFile&)>;

// One kind of transaction, and the partition that it needs.
struct Change {
    // Enough for every step of a plain change. A recovery rewrites all free pages, so a large
    // partition affords fewer.
    std::size_t pointsToTry() const { return pages > 100 ? 24 : 160; }

    std::string name;
    Operation run;
    // Where the handle stands before it.
    std::uint32_t position = 100;
    Step prepare = nullptr;
    // Of 264 bytes.
    unsigned pages = 72;
    std::uint32_t unitBytes = 32;
};

// Those that the version under test can make.
std::vector<Change> allChanges();
Change changeNamed(const std::string& name);

Operation writing(std::uint32_t bytes);
Operation truncatingTo(std::uint32_t size);
Operation creating(const std::string& path, VTR::EntryKind kind = VTR::EntryKind::File);

// Creates a file and grows it in turns with kOther, by so many bytes each.
Result interleave(support::MemoryFileSystem& fs, const std::string& path, unsigned turns,
                  std::uint32_t bytes, std::uint32_t otherBytes);
Result append(support::MemoryFileSystem& fs, const std::string& path, std::uint32_t bytes);
Result forbidReading(const std::string& path);

// Frees the index chain of a V3 file in a transaction of its own, and leaves its entry.
Result freeChainOf(support::MemoryFileSystem& fs, const std::string& path);

}  // namespace crash
