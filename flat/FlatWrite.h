#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "ByteOrder.h"
#include "CKDataChunk.h"
#include "FlatDirEntry.h"
#include "Result.h"

// No page is rewritten in place. A write copies every entry of the target's ring to the ring's
// free pages, merging the new bytes on the way, and then commits a directory that names the copies.
// Until that page is stored, a reader and the next mount still find the old content.

// Ends at a terminator or with the span. Its chunks must not overlap; writing consumes them.
using FlatChunkList = std::span<VTR::CKDataChunk>;

// Write into an entry of the current directory, created or not, which grows as needed and never
// shrinks. NoSpace, with nothing written, when the copies do not fit beside the old content, the
// content of page 1's entries and the header's second copy.
Result flatWriteChunks(std::string_view name, FlatChunkList list);
Result flatWrite(std::string_view name, std::uint32_t position, ConstBytes data);

// The first chunk at the lowest position among those with bytes left, or null.
VTR::CKDataChunk* flatLowestChunk(FlatChunkList list);

// Copy one entry to `next` and onwards, where the caller has found room. `next` ends up behind the
// copy, and the entry describes the copy once it is complete.
Result flatRelocateEntry(FlatDirEntry& entry, FlatChunkList list, FlatPageAddress& next);

// The position must not lie beyond the entry's size.
Result flatRelocateEntryBuffer(FlatDirEntry& entry, std::uint32_t position, ConstBytes data,
                               FlatPageAddress& next);
