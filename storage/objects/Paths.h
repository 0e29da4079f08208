#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Result.h"

// A full path is a drive path (disk letter, partition letter and ':') followed by components that
// '/' separates, as in "AB:dir/file".
namespace VTR {

class CKPartition;
class IKFileSystem;

inline constexpr std::size_t kDrivePathLength = 3;
inline constexpr std::string_view kPathSeparators = "/:";

bool hasDrivePrefix(std::string_view text);
bool pathHasValidColons(std::string_view text);

// The position just behind the first separator at or after `from`, and behind the last separator.
std::optional<std::size_t> nextSeparatorEnd(std::string_view text, std::size_t from = 0);
std::optional<std::size_t> lastSeparatorEnd(std::string_view text);

std::size_t componentCount(std::string_view text);

// The length up to the first '/'.
std::size_t firstComponentLength(std::string_view text);

// "." stays where a path is and ".." goes up, so no entry may be named so: no path could reach it.
inline constexpr std::string_view kSameDirectory = ".";
inline constexpr std::string_view kParentDirectory = "..";
bool isDotName(std::string_view name);

// Whether the last component is "." or "..", also when separators follow it, as in "AB:dir/./".
bool endsInDotName(std::string_view path);

// Removes empty components, "." and what ".." undoes. The last component is left as it is.
std::string normalise(std::string_view path);

// The way from one full directory path to another, such as "../x". Nothing across drives.
std::optional<std::string> pathBetween(std::string_view from, std::string_view to);

// The partition that a path names, mounted or not, with its driver.
struct Drive {
    CKPartition& partition;
    IKFileSystem& driver;
};
Expected<Drive> resolveDrive(std::string_view path);

// The one text in which path objects hand out their results. Each call ends the previous text.
const char* allocPathScratch(std::string_view text);
void freePathScratch();

}  // namespace VTR
