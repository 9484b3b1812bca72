#pragma once

#include <optional>
#include <string>

namespace kv {

struct FileTask;

// Where an output goes: the proposed path, unless it exists and may not be
// replaced, in which case a save dialog asks (nullopt: the user cancelled).
struct OutputChoice {
  std::string path;
  bool mayReplace = false;  // the user allowed replacing an existing file
};
std::optional<OutputChoice> ChooseOutputPath(FileTask& task);

}  // namespace kv
