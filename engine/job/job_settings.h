#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/modes/mode_transform.h"

namespace kv {

struct FileTask;
struct WipeEnvironment;  // engine/ops/wipe_steps.h
class DirectorySyncs;    // platform/directory_syncs.h

// Files that no output of a run may replace: the run's sources and the
// outputs it has already written. Files are known by device and inode, so
// another spelling of the same path (or a link to it) is recognised too.
class ProtectedPaths {
 public:
  void add(const std::string& path);
  bool contains(const std::string& path) const;

 private:
  std::vector<std::pair<dev_t, ino_t>> ids_;
};

// What to do with every file of one run.
struct JobSettings {
  // Runs SelectMethod for `method`; an invalid method leaves the transforms
  // empty and the lengths 0.
  explicit JobSettings(uint8_t method);

  std::string outputName;  // output file name, or full output path
  std::string outputDir;   // output directory with its trailing '/'
  ModeTransform encrypt = nullptr;
  ModeTransform decrypt = nullptr;
  uint8_t method = 0;        // method number 1..20
  uint32_t keyLength = 0;    // key length of the method's cipher
  uint32_t blockLength = 0;  // 8 for every method
  int32_t overwrite = 0;     // overwrite existing outputs
  int32_t saveKeyId = 0;     // store the key ID in user-key files
  // The run's sources and the outputs written so far (not replaced).
  ProtectedPaths protectedPaths;
  // Choices for this run only that stand in for the "Compress" and "Wipe"
  // settings (a command line's options); empty: the setting decides.
  std::optional<uint8_t> compressOverride;
  std::optional<uint8_t> wipeOverride;
  // The wipe's round count for this run; empty: "Wipe iterations".
  std::optional<int32_t> wipeRoundsOverride;
  // No existing file is replaced, whatever "Overwrite" says (a command
  // line's --no-overwrite): another name is asked for.
  bool keepExisting = false;
  // Called from the worker at every progress point of a file's step (each
  // piece of the compressibility scan and of the compression, each point of
  // the transform), after the percent is set and before Cancel is looked
  // at: a watcher of the run (a test) may press Cancel there. Empty: no
  // call.
  std::function<void(FileTask&)> onStagePoint;
  // Decryption: the directory (with its trailing '/') that receives every
  // decrypted file under its stored name; empty: beside each source.
  std::string decryptOutputDir;
  // The files a walk of folders found: an encryption of several files
  // writes each one's output beside it (the tree is kept) rather than in
  // outputDir; a wipe takes each name as it is, never as a pattern.
  std::unordered_set<std::string> foundInFolders;
  // Whether the run's outputs are synced before they take their names. Off
  // only for scratch runs (the fuzz targets), whose files nothing needs
  // after a crash.
  bool syncOutputs = true;
  // The directories whose new names wait for one sync at the end of the
  // run (see DirectorySyncs); empty: the run makes its own. A caller that
  // runs the engine once per file shares one across its runs.
  std::shared_ptr<DirectorySyncs> directorySyncs;
  // What the wipe steps reach outside their own file system calls; empty:
  // the real one. Tests give a run one that watches or fails single steps.
  std::shared_ptr<const WipeEnvironment> wipeEnvironment;
};

}  // namespace kv
