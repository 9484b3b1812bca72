#pragma once

#include <optional>
#include <string>

#include "engine/job/host.h"

namespace kv {

// The output-location buttons of the user-key encryption dialog and the
// Encryption page.

// The folder browser titled "Select output folder.": the chosen folder with
// a trailing '/', or nothing when cancelled.
std::optional<std::string> browseOutputFolder(Host& host, WindowRef owner);

// The file dialog for an output name: `name` (lower-cased in place first,
// at most 260 characters shown) in `directory`, both filters, default
// extension "kvp", overwrite prompt. On OK `name` and `directory` become the
// chosen file's name and directory and true is returned.
bool browseOutputFile(Host& host, WindowRef owner, bool saveType, std::string& name, std::string& directory);

}  // namespace kv
