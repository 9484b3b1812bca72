#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "engine/ops/folder_walk.h"

namespace kv::cli {

// -R,--recursive: a folder among the files stands for the files under it.
CLI::Option* addRecursiveOption(CLI::App& command, bool& recursive);

// The command's paths: with -R each folder walked (walkFolders, the same
// walk the window runs), every link and refused entry printed with its
// reason ("PATH: skipped: a symbolic link is not followed"); without it the
// paths as they are.
FolderWalk commandInputs(const std::vector<std::string>& paths, bool recursive, WalkPurpose purpose);

}  // namespace kv::cli
