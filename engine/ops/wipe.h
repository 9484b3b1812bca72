#pragma once

#include <string>

namespace kv {

struct FileTask;

// What became of a file the wipe was given.
enum class WipeResult {
  Wiped,       // overwritten, renamed and deleted
  Failed,      // left in place (a message says why); refused, or a write failed
  NotRemoved,  // overwritten, but its name could not be removed
  Replaced,    // its name came to hold another file during the wipe; that file is left alone
  Cancelled,   // the run's Cancel stopped it between two chunks
  InUse,       // another run of Korvessan reads or wipes it: left untouched
};

// The worker step of the wipe operation: wipes every regular file that
// matches task->path (wildcards '*' and '?' in its last component, which do
// not match a leading dot). Progress lines and errors go to the run's host
// as notices, with the texts of the wipe. Returns 0 when every matching file was
// overwritten and deleted (or nothing matched); 1 when a matching file was
// not, with task->outcome naming the first such file and why (CannotWipe,
// WipeNotRemoved for a file overwritten whose name stayed, WipeReplaced for
// one whose name came to hold another file, WipeCancelled). A cancelled
// wipe leaves the remaining matches alone.
int WipeOneFile(FileTask* task);

// Wipes one file by its exact path (no wildcards), as the encrypt pipeline
// does with its source.
WipeResult wipeSingleFile(const std::string& path, FileTask& task);

}  // namespace kv
