#pragma once

#include <QString>
#include <string>
#include <vector>

namespace kv::app {

// Hands `paths` (full paths, in the order given) to the desktop's mail
// client as attachments of a new message, through `xdg-email` (package
// xdg-utils), run without a shell: one `--attach PATH` per file. With no
// paths the client opens an empty message. Returns whether xdg-email could
// be started; what the mail client does afterwards is its own.
bool sendFiles(const std::vector<std::string>& paths);

// The same; on failure `reason` (when given) says why, naming the file
// concerned: xdg-email missing or not startable, a file that is gone or
// unreadable, or a name xdg-email would change on the way (a backslash or
// a line break in it, bytes that are not valid text).
bool sendFiles(const std::vector<std::string>& paths, QString* reason);

}  // namespace kv::app
