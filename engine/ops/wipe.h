#pragma once

#include <string>

namespace kv {

struct FileTask;

// The worker step of the wipe operation: wipes every regular file that
// matches task->path (wildcards allowed in its last component). Progress
// lines and errors go to standard output with the texts of the wipe.
// Returns 0 when every matching file was overwritten and deleted (or
// nothing matched); 1 with task->errorText = "Cannot wipe the file: \n\n" +
// path + "\n\nContinue?" when a matching file was not.
int WipeOneFile(FileTask* task);

// Wipes one file by its exact path (no wildcards), as the encrypt pipeline
// does with its source. Returns true when the file was overwritten and
// deleted.
bool wipeSingleFile(const std::string& path, FileTask& task);

}  // namespace kv
