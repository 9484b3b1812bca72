#pragma once

#include <optional>
#include <string>

#include "engine/dialogs/dialog_controls.h"
#include "engine/job/host.h"

namespace kv {

// The output-location buttons of the user-key encryption dialog and the
// Encryption page.

// The folder browser titled "Select output folder.": the chosen folder with
// a trailing '/', or nothing when cancelled.
std::optional<std::string> browseOutputFolder(Host& host, WindowRef owner);

// The output-file button ("...") of both: a save dialog proposing the name
// the output file box shows now, lower-cased (at most 260 characters), in
// `directory`, with both filters, default extension "kvp" and the overwrite
// prompt. `name` is lower-cased in place first. On OK `name` and `directory`
// become the chosen file's name and directory, both boxes show them and
// true is returned; on Cancel the boxes are left as they are.
bool browseOutputFile(Host& host, WindowRef owner, DialogControls& controls, int nameBox, int directoryBox,
                      std::string& name, std::string& directory);

}  // namespace kv
