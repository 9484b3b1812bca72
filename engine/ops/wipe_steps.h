#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ops/wipe.h"
#include "platform/file_extents.h"

namespace kv {

struct FileTask;

// The steps of the wipe (engine/ops/wipe.h) and everything they reach outside
// the file system calls they make themselves. The defaults do the real work;
// tests give a run (JobSettings::wipeEnvironment) a copy with single members
// replaced, to watch or to fail them.
struct WipeEnvironment {
  // The round count, "Wipe iterations" (ReadWipeRounds), for runs that do
  // not bring their own (JobSettings::wipeRoundsOverride).
  std::function<int32_t()> readRounds;
  // Renames `from` to `to` unless `to` exists; 0 or errno.
  std::function<int(const std::string& from, const std::string& to)> rename;
  // Deletes a file; 0 or errno.
  std::function<int(const std::string& path)> remove;
  // Called before every pattern write with its target offset and bytes; a
  // nonzero errno makes the write fail with it. Empty: no call.
  std::function<int(uint64_t offset, const uint8_t* data, size_t length)> beforeWrite;
  // Inode flags and extent maps.
  std::shared_ptr<ExtentQuery> extents;
  // Opens the block device of the file system with device number `device`.
  std::function<std::unique_ptr<Volume>(dev_t device, int& error)> openVolume;
};

// The real environment: ReadWipeRounds, renameat2 without
// replacing, unlink, the kernel's extent maps and the block devices.
WipeEnvironment defaultWipeEnvironment();
// The environment the steps use for `task`: its run's own
// (JobSettings::wipeEnvironment), or the real one, made once, when the run
// brings none or there is no task.
const WipeEnvironment& wipeEnvironmentOf(const FileTask* task);

// Bytes per chunk: every chunk gets all rounds of all patterns before the
// next chunk is written.
inline constexpr size_t kWipeChunkSize = 65536;
inline constexpr int kWipeRenameCount = 26;

// Extent flags that forbid a write on the block device: the blocks hold
// other files' data too (shared, tail), have no place of their own yet
// (unknown, delayed, inline), are not data of the file (unwritten), or the
// bytes do not lie there as the file sees them (encoded, not aligned).
uint32_t deviceRefusedExtentFlags();

// Processes every directory entry matching `path` (wildcards in the last
// component only; they never match a leading dot). Returns Wiped when every
// match was wiped or skipped; otherwise what became of the first file not
// wiped (Failed, NotRemoved or Replaced), with `firstFailure` its full path.
// A Cancel stops at the file in work: Cancelled, with `firstFailure` that
// file.
WipeResult WipePath(const std::string& path, FileTask& task, std::string& firstFailure);

// Overwrites the file in place where it holds data (holes, found with
// SEEK_DATA and SEEK_HOLE, have no blocks to overwrite), then scrambles its
// name and deletes it. The name is renamed and deleted only while it still
// holds the file overwritten; a file saved under it meanwhile is left alone
// (Replaced). A file with more than one name (hard links) is refused
// untouched; the task's Cancel is seen between chunks.
WipeResult WipeRegularFile(const std::string& path, FileTask& task);

enum class ExtentWipe {
  Wiped,       // overwritten, renamed and deleted
  Failed,      // a message was written; the file stays (see the message)
  NotRemoved,  // overwritten, but the name could not be removed
  Replaced,    // the name came to hold another file, which was left alone
  Cancelled,   // the task's Cancel stopped the overwrite
  NotHandled,  // no extent to go by: the caller wipes the file as a regular one
};
// Compressed or encrypted files (`throughDevice`): the extents are
// overwritten on the file system's block device. Sparse files: only the
// mapped extents are overwritten, through the file at their offsets, so
// holes stay holes.
ExtentWipe WipeExtentFile(const std::string& path, bool throughDevice, FileTask& task);

// Overwrites the extents on `target`: on a device at their physical offsets
// and full lengths, otherwise at their logical offsets, cut at `fileSize`.
// Returns 0 or the errno of the failed write (ECANCELED: `task` was
// cancelled). `written`, when given, counts the bytes of the chunks done.
int OverwriteExtents(Volume& target, const std::vector<FileExtent>& extents, bool onDevice, uint64_t fileSize,
                     std::optional<int32_t> rounds, FileTask* task = nullptr, uint64_t* written = nullptr);

// Writes every round of the three patterns (0x00, 0xFF, random) over
// [offset, offset + length) of `target`, chunk by chunk. `rounds` is the
// run's own count; without one, "Wipe iterations" is read at each call. A
// count outside isValidWipeRounds is not used: the last valid one stands
// (1 at first). With a `task`, its Cancel is looked at before every
// chunk. Returns 0 or an errno value (ECANCELED when cancelled); `written`,
// when given, grows by each chunk done.
int OverwriteRange(Volume& target, uint64_t offset, uint64_t length, std::optional<int32_t> rounds,
                   FileTask* task = nullptr, uint64_t* written = nullptr);

// Renames the file open as `fd` 26 times: each character of its name that
// is not '.' becomes 'A', then 'B', ... 'Z'. Every name is looked at before
// it is renamed and after: it must hold the file open as `fd` (the same
// device and inode). Stops at the first failed rename or name gone and
// returns 0, `newPath` the name the file has in the end; returns 1 when a
// name holds another file, which is not renamed further (one moved by the
// last rename goes back), `newPath` then that file's name.
int ScrambleFileName(const std::string& path, std::string& newPath, int fd);

}  // namespace kv
