#pragma once

#include <mutex>
#include <set>
#include <string>

namespace kv {

// The directories whose new names a run has still to make durable. A run of
// many small files syncs each file's data before it takes its name, but the
// directory that holds the name only once, when the run ends (or when
// flushed earlier): one directory sync instead of one per file. A crash
// before then can lose a new name, never its data, and never leaves a
// partial file under it. Thread-safe.
class DirectorySyncs {
 public:
  DirectorySyncs() = default;
  ~DirectorySyncs() { flush(); }
  DirectorySyncs(const DirectorySyncs&) = delete;
  DirectorySyncs& operator=(const DirectorySyncs&) = delete;

  // The directory that holds `path` has a new name to sync.
  void add(const std::string& path);
  // Syncs every directory added so far.
  void flush();
  // Syncs the directory that holds `path` now, if it was added.
  void flushFor(const std::string& path);

 private:
  std::mutex mutex_;
  std::set<std::string> pending_;
};

}  // namespace kv
