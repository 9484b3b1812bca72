#pragma once

#include <optional>
#include <string>

namespace kv {

struct FileTask;

// Where an output goes: the proposed path, unless it exists and may not be
// replaced, in which case a save dialog asks. An output replaces only a
// regular file, or a symbolic link to one (the link, never what it points
// to): a path that exists as anything else (a folder, FIFO, socket or
// device, a link to one of those or a link to nothing) is refused, proposed
// or chosen, whatever the overwrite setting. nullopt when nothing may be
// written: the user cancelled the save dialog (the task's outcome says the
// file was skipped), or the path was refused (the outcome says why).
struct OutputChoice {
  std::string path;
  bool mayReplace = false;  // the user allowed replacing an existing file
};
std::optional<OutputChoice> ChooseOutputPath(FileTask& task);

}  // namespace kv
