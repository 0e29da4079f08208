#pragma once

#include "FlatDirectoryPage.h"
#include "FlatPageAddress.h"
#include "Result.h"

// The volume mounted on flatDevice. Its directory is a log: every change stores the whole page at
// the next place of the directory ring, and the sound page with the highest sequence is current.

// None while no volume is mounted, and on a mounted volume that has no directory page.
inline FlatPageAddress flatCurrentDirectory;

// Gives all process-wide state of the file system the values it has when the library is loaded.
void flatInitGlobals();

// Finds the current directory; a volume that has none gets `initial`, unless its directory ring
// lies behind its end. After a failure nothing is mounted.
Result flatMountDirectory(const FlatDirectoryPage& initial);
Result flatUnmount();
bool flatIsMounted();

// The first page that no entry's content may reach: the end of the file system's rings as the
// headers give it, or the device's end where that comes first. 0 while nothing is mounted.
std::uint32_t flatVolumeEnd();

// The page of the header's second copy, none on a volume mounted without headers. No change
// stores there, though it may lie in a ring.
FlatPageAddress flatHeaderCopy();

// Whether the entry lies in a ring that no unsound entry reaches into. Only then can the ring's
// layout be trusted: which pages its content holds and where its free pages begin.
bool flatLiesInSoundRing(const FlatDirectoryPage& directory, const FlatDirEntry& entry);

// Every change stores a directory page in the directory ring. Damaged when the file system's
// headers leave that ring behind its end, where the host's raw pages lie.
Result flatCheckDirectoryRing();

// Page 1: a second directory, which lookups search first and nothing changes. It is empty when
// the page is erased or of another type.
Result flatLoadFixedDirectory(FlatDirectoryPage& directory);

// On a volume that has no directory page, the directory that it was mounted with.
Result flatLoadCurrentDirectory(FlatDirectoryPage& directory);

// Makes this the current directory, at the next page of the directory ring that is not the
// header's second copy. After a failure the earlier one is still current, though the next mount
// may find either.
Result flatCommitDirectory(FlatDirectoryPage& directory);

// A commit that failed may have reached the flash all the same, and its page would then describe
// pages that count as free. This puts the current directory in its place, and so must come before
// any data page is stored. It does nothing unless the last commit failed.
Result flatRevokeFailedCommit();
