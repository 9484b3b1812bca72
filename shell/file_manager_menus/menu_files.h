#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kv::shell {

// Reads a whole file. Returns 0 and sets `exists`; a missing file is
// success with `exists` false. 1 with `message` naming the file otherwise.
int readWholeFile(const std::string& path, std::string& content, bool& exists, std::string& message);

// The permission bits of an existing file, or `fallback`.
mode_t existingMode(const std::string& path, mode_t fallback);

// Writes `content` atomically (temporary file in the same folder, synced,
// renamed over `path`) with exactly the permission bits `mode`.
int writeFileAtomically(const std::string& path, const std::string& content, mode_t mode,
                        std::string& message);

// Creates `folder` and its missing parents (0755); each folder created is
// appended to `created`. A path part that exists but is no folder fails.
int makeFolders(const std::string& folder, std::vector<std::string>& created, std::string& message);

// The folder part of `path` (without the trailing '/').
std::string parentFolder(const std::string& path);

}  // namespace kv::shell
