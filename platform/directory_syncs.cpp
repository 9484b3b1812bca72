/*
 * Gathers directories in a set, so many adds in one directory cost one sync. The syncs run outside
 * the lock.
 */
#include "platform/directory_syncs.h"

#include <vector>

#include "platform/atomic_file.h"

namespace kv {

void DirectorySyncs::add(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  pending_.insert(directoryPart(path));
}

void DirectorySyncs::flush() {
  std::set<std::string> due;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Swapping under the lock lets the syncs run unlocked, while adds made meanwhile wait in the
    // emptied set for the next flush.
    due.swap(pending_);
  }
  // syncParentDirectory takes a path inside the directory.
  for (const std::string& directory : due) syncParentDirectory(directory + "x");
}

void DirectorySyncs::flushFor(const std::string& path) {
  const std::string directory = directoryPart(path);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (pending_.erase(directory) == 0) return;
  }
  syncParentDirectory(directory + "x");
}

}  // namespace kv
