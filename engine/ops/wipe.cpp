#include "engine/ops/wipe.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "engine/job/file_task.h"
#include "engine/job/host.h"
#include "engine/job/job_settings.h"
#include "engine/ops/wipe_steps.h"
#include "engine/settings/settings.h"
#include "platform/atomic_file.h"
#include "platform/file_descriptor.h"
#include "platform/random_bytes.h"
#include "platform/regular_file.h"

namespace kv {

namespace {

constexpr int kPatternCount = 3;

// The three pattern blocks, made once per process on first use. Block 0 is
// all 0x00, block 1 all 0xFF, block 2 random bytes from the kernel; the same
// blocks serve every file and every round.
struct PatternBlocks {
  std::mutex lock;
  std::atomic<bool> ready{false};
  uint8_t block[kPatternCount][kWipeChunkSize];
};

PatternBlocks& patternBlocks() {
  static PatternBlocks blocks;
  return blocks;
}

// Returns 0 once the blocks exist, or the errno of the random source (the
// next call tries again).
int preparePatterns() {
  PatternBlocks& p = patternBlocks();
  if (p.ready.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> guard(p.lock);
  if (p.ready.load(std::memory_order_relaxed)) return 0;
  std::memset(p.block[0], 0x00, kWipeChunkSize);
  std::memset(p.block[1], 0xFF, kWipeChunkSize);
  if (const int error = fillRandom(p.block[2], kWipeChunkSize); error != 0) return error;
  p.ready.store(true, std::memory_order_release);
  return 0;
}

// The last round count read inside the valid range.
std::atomic<int32_t> lastValidRounds{1};

// Reads "Wipe iterations". A count outside the valid range (a damaged
// setting) would mean a wipe that never overwrites, no end of writing or a
// negative loop bound, so the last valid count stands in for it.
int32_t currentRounds(std::optional<int32_t> runRounds, const WipeEnvironment& env) {
  if (runRounds && isValidWipeRounds(*runRounds)) return *runRounds;
  const int32_t rounds = env.readRounds ? env.readRounds() : lastValidRounds.load();
  if (!isValidWipeRounds(rounds)) return lastValidRounds.load();
  lastValidRounds.store(rounds);
  return rounds;
}

// The run's own round count (a command line's option), if it has one.
std::optional<int32_t> runRounds(const FileTask& task) {
  return task.run.jobSettings != nullptr ? task.run.jobSettings->wipeRoundsOverride : std::nullopt;
}

// OverwriteRange and ScrambleFileName in the environment given: the steps
// pass their run's, which a task-less call cannot find.
int overwriteRange(Volume& target, uint64_t offset, uint64_t length, std::optional<int32_t> runRounds,
                   const WipeEnvironment& env, FileTask* task, uint64_t* written);
int scrambleFileName(const std::string& path, std::string& newPath, int fd, const WipeEnvironment& env);

// `format` with its "%s" replaced by `path`.
std::string withPath(const char* format, const std::string& path) {
  std::string text = format;
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
  return text;
}

// The wipe's running account goes to the run's host.
void writeText(FileTask& task, const std::string& text) {
  if (task.run.host != nullptr) task.run.host->notice(text);
}

// The message, then the error's text and a line feed.
// Writes the account's error line; the first system error of the file is
// kept as the reason its outcome gives.
void reportError(FileTask& task, const std::string& message, int error) {
  if (task.outcome.systemError == 0) task.outcome.systemError = error;
  char text[256];
  writeText(task, message + ::strerror_r(error, text, sizeof text) + "\n");
}

constexpr int kOpenForWipe = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_DSYNC | O_CLOEXEC;
constexpr int kOpenForScan = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Opens the existing file without truncating it: a truncation would hand
// the old blocks back to the file system before they are overwritten.
// Returns the descriptor and its status, or -1 with errno set; only regular
// files are opened.
int openRegular(const std::string& path, int flags, struct stat& st) {
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return -1;
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = EOPNOTSUPP;
  }
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// A stretch of a file that holds data.
struct DataRange {
  uint64_t offset;
  uint64_t length;
};

// The stretches of the open file that hold data, in order and cut at
// `size`, as SEEK_DATA and SEEK_HOLE find them: a hole has no blocks to
// overwrite, and writing it would only give it blocks. From where the file
// system cannot tell, the rest of the file counts as data.
std::vector<DataRange> dataRanges(int fd, uint64_t size) {
  std::vector<DataRange> ranges;
  uint64_t at = 0;
  while (at < size) {
    const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0) {
      if (errno != ENXIO) ranges.push_back({at, size - at});  // ENXIO: a hole to the end
      break;
    }
    const uint64_t start = static_cast<uint64_t>(data);
    if (start >= size) break;
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    uint64_t end = hole < 0 ? size : std::min<uint64_t>(static_cast<uint64_t>(hole), size);
    if (end <= start) end = size;  // an answer that does not move forward
    ranges.push_back({start, end - start});
    at = end;
  }
  return ranges;
}

// The line for a file that another took the place of during its wipe (an
// editor saving over it, a rename onto its name): `name` is where that
// other file is now, left as it is.
void reportReplaced(FileTask& task, const std::string& path, const std::string& name) {
  const std::string where =
      name == path ? std::string("the new file under that name") : "the new file, now named " + name + ",";
  writeText(task, "\nNot deleting " + path + ": the file was replaced while it was wiped; " + where +
                      " was left as it is\n");
}

// What a name refers to, measured against the file open as `fd`.
enum class NameHolds { TheFile, AnotherFile, Nothing };

// Looks at `name` without following a link: the file open as `fd` when the
// device and inode agree. Nothing (with `error` its errno) when the name is
// gone or cannot be looked at.
NameHolds nameHolds(const std::string& name, int fd, int& error) {
  struct stat file;
  struct stat named;
  if (::lstat(name.c_str(), &named) != 0 || ::fstat(fd, &file) != 0) {
    error = errno;
    return NameHolds::Nothing;
  }
  error = 0;
  return named.st_dev == file.st_dev && named.st_ino == file.st_ino ? NameHolds::TheFile
                                                                    : NameHolds::AnotherFile;
}

// Scrambles the name and deletes the file open as `fd`; on a failed
// deletion the file gets its name back. Its data is overwritten already:
// Wiped when the file is gone, NotRemoved when it is not, Replaced when its
// name came to hold another file, which is left alone. The descriptor stays
// open meanwhile, so its inode number cannot pass to a new file.
WipeResult scrambleAndDelete(FileTask& task, const std::string& path, int fd) {
  const WipeEnvironment& env = wipeEnvironmentOf(&task);
  std::string newPath;
  if (scrambleFileName(path, newPath, fd, env) != 0) {
    reportReplaced(task, path, newPath);
    return WipeResult::Replaced;
  }
  int lookError = 0;
  switch (nameHolds(newPath, fd, lookError)) {
    case NameHolds::TheFile: break;
    case NameHolds::AnotherFile: reportReplaced(task, path, newPath); return WipeResult::Replaced;
    case NameHolds::Nothing:
      reportError(task, withPath("\nError deleting %s: ", path), lookError);
      return WipeResult::NotRemoved;
  }
  if (const int error = env.remove(newPath); error != 0) {
    reportError(task, withPath("\nError deleting %s: ", path), error);
    if (newPath != path && env.rename(newPath, path) != 0)
      writeText(task, withPath("\nError renaming file back to original name. File is left as %s\n", newPath));
    return WipeResult::NotRemoved;
  }
  writeText(task, "deleted.\n");
  return WipeResult::Wiped;
}

// A file with other names (hard links) shares its data with them: writing
// over it would destroy their content too. Such a file is reported and left
// as it is; true when `status` shows one.
bool refusedForLinks(FileTask& task, const std::string& path, const struct stat& status) {
  if (status.st_nlink <= 1) return false;
  writeText(task,
            withPath("\nNot wiping %s: it has other names (hard links) that share its data; nothing was "
                     "changed\n",
                     path));
  return true;
}

// Whether the run was cancelled; the wipe looks between chunks.
bool stopRequested(FileTask* task) { return task != nullptr && cancelRequested(*task); }

// The line that ends a file whose wipe was cancelled.
void reportCancelled(FileTask& task, uint64_t written) {
  if (written != 0) task.outcome.partlyWiped = true;
  writeText(task, written == 0 ? "cancelled; the file was not changed.\n"
                               : "cancelled; the file is kept, partly overwritten.\n");
}

enum class EntryOutcome { Wiped, Skipped, Failed, NotRemoved, Replaced, Cancelled, InUse };

EntryOutcome outcomeOf(WipeResult result) {
  switch (result) {
    case WipeResult::Wiped: return EntryOutcome::Wiped;
    case WipeResult::NotRemoved: return EntryOutcome::NotRemoved;
    case WipeResult::Replaced: return EntryOutcome::Replaced;
    case WipeResult::Cancelled: return EntryOutcome::Cancelled;
    case WipeResult::InUse: return EntryOutcome::InUse;
    case WipeResult::Failed: break;
  }
  return EntryOutcome::Failed;
}

WipeResult resultOf(EntryOutcome outcome) {
  switch (outcome) {
    case EntryOutcome::Wiped: return WipeResult::Wiped;
    case EntryOutcome::NotRemoved: return WipeResult::NotRemoved;
    case EntryOutcome::Replaced: return WipeResult::Replaced;
    case EntryOutcome::Cancelled: return WipeResult::Cancelled;
    case EntryOutcome::InUse: return WipeResult::InUse;
    case EntryOutcome::Skipped:
    case EntryOutcome::Failed: break;
  }
  return WipeResult::Failed;
}

bool isDirectory(const std::string& path, const struct stat& linkStatus) {
  if (S_ISDIR(linkStatus.st_mode)) return true;
  struct stat target;
  return S_ISLNK(linkStatus.st_mode) && ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
}

EntryOutcome wipeEntry(const std::string& fullPath, FileTask& task) {
  struct stat st;
  // An entry that went away between the listing and now matches nothing.
  if (::lstat(fullPath.c_str(), &st) != 0) return EntryOutcome::Skipped;
  if (isDirectory(fullPath, st)) return EntryOutcome::Skipped;
  writeText(task, fullPath + "...");
  // Links, devices, pipes and sockets are never opened: writing through them
  // would reach another file or a device.
  if (!S_ISREG(st.st_mode)) {
    reportError(task, withPath("\nError opening %s for delete: ", fullPath), EOPNOTSUPP);
    return EntryOutcome::Failed;
  }
  if (refusedForLinks(task, fullPath, st)) return EntryOutcome::Failed;
  uint32_t flags = 0;
  struct stat probeStatus;
  // Held until the entry is done: the lock that keeps other runs of
  // Korvessan from reading the file while it is overwritten.
  const FileDescriptor probe(openRegular(fullPath, kOpenForScan, probeStatus));
  if (probe.get() >= 0) {
    if (!lockFileWithoutWaiting(probe.get(), FileLock::Exclusive)) {
      writeText(task, withPath("\nNot wiping %s: another run of Korvessan is using it; nothing was changed\n",
                               fullPath));
      return EntryOutcome::InUse;
    }
    if (wipeEnvironmentOf(&task).extents->inodeFlags(probe.get(), flags) != 0) flags = 0;
  }
  const bool throughDevice = (flags & (FS_COMPR_FL | FS_ENCRYPT_FL)) != 0;
  const bool sparse =
      st.st_size > 0 && static_cast<uint64_t>(st.st_blocks) * 512 < static_cast<uint64_t>(st.st_size);
  if (throughDevice || sparse) {
    switch (WipeExtentFile(fullPath, throughDevice, task)) {
      case ExtentWipe::Wiped: return EntryOutcome::Wiped;
      case ExtentWipe::Failed: return EntryOutcome::Failed;
      case ExtentWipe::NotRemoved: return EntryOutcome::NotRemoved;
      case ExtentWipe::Replaced: return EntryOutcome::Replaced;
      case ExtentWipe::Cancelled: return EntryOutcome::Cancelled;
      case ExtentWipe::NotHandled: break;
    }
  }
  return outcomeOf(WipeRegularFile(fullPath, task));
}

// The wildcards of a name are '*' and '?'; every other character, '[' and
// '\\' too, stands for itself.
bool hasWildcard(const std::string& pattern) { return pattern.find_first_of("*?") != std::string::npos; }

std::string fnmatchPattern(const std::string& pattern) {
  std::string escaped;
  for (const char c : pattern) {
    if (c == '[' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

WipeEnvironment defaultWipeEnvironment() {
  WipeEnvironment env;
  env.readRounds = [] { return ReadWipeRounds(); };
  env.rename = [](const std::string& from, const std::string& to) { return renameNoReplace(from, to); };
  env.remove = [](const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; };
  env.extents = std::make_shared<KernelExtentQuery>();
  env.openVolume = [](dev_t device, int& error) { return openBlockDeviceVolume(device, error); };
  return env;
}

const WipeEnvironment& wipeEnvironmentOf(const FileTask* task) {
  if (task != nullptr && task->run.jobSettings != nullptr && task->run.jobSettings->wipeEnvironment)
    return *task->run.jobSettings->wipeEnvironment;
  static const WipeEnvironment real = defaultWipeEnvironment();
  return real;
}

uint32_t deviceRefusedExtentFlags() {
  return FIEMAP_EXTENT_SHARED | FIEMAP_EXTENT_DATA_TAIL | FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC |
         FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_UNWRITTEN | FIEMAP_EXTENT_ENCODED |
         FIEMAP_EXTENT_NOT_ALIGNED;
}

int WipeOneFile(FileTask* task) {
  std::string firstFailure;
  task->outcome.systemError = 0;
  WipeResult result;
  if (task->run.jobSettings != nullptr && task->run.jobSettings->foundInFolders.contains(task->path)) {
    // A name found in a folder is a name, whatever characters it holds.
    result = wipeSingleFile(task->path, *task);
    if (result != WipeResult::Wiped) firstFailure = task->path;
  } else {
    result = WipePath(task->path, *task, firstFailure);
  }
  const int error = task->outcome.systemError;
  switch (result) {
    case WipeResult::Wiped: task->outcome.sourceWiped = true; return 0;
    case WipeResult::Cancelled: return failFile(*task, FileProblem::WipeCancelled, firstFailure);
    case WipeResult::NotRemoved: return failFile(*task, FileProblem::WipeNotRemoved, firstFailure, error);
    case WipeResult::Replaced: return failFile(*task, FileProblem::WipeReplaced, firstFailure);
    case WipeResult::InUse: return failFile(*task, FileProblem::InUse, firstFailure);
    case WipeResult::Failed: break;
  }
  return failFile(*task, FileProblem::CannotWipe, firstFailure, error);
}

WipeResult wipeSingleFile(const std::string& path, FileTask& task) { return resultOf(wipeEntry(path, task)); }

WipeResult WipePath(const std::string& path, FileTask& task, std::string& firstFailure) {
  firstFailure.clear();
  const std::string directory = directoryPart(path);
  const std::string pattern = namePart(path);
  std::vector<std::string> names;
  if (!hasWildcard(pattern)) {
    if (!pattern.empty()) names.push_back(pattern);
  } else if (DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str())) {
    const std::string matcher = fnmatchPattern(pattern);
    // The whole listing is read before anything is renamed, so a scrambled
    // name can never turn up as a further match.
    while (const struct dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // As in the shell, a wildcard never matches a leading dot.
      if (::fnmatch(matcher.c_str(), name.c_str(), FNM_PERIOD) == 0) names.push_back(name);
    }
    ::closedir(dir);
    // In name order, as a sorted directory search gives them.
    std::sort(names.begin(), names.end());
  }
  WipeResult result = WipeResult::Wiped;
  for (const std::string& name : names) {
    if (name == "." || name == "..") continue;
    const std::string fullPath = directory + name;
    const EntryOutcome outcome = wipeEntry(fullPath, task);
    if (outcome == EntryOutcome::Cancelled) {
      // The files after it are not touched.
      firstFailure = fullPath;
      return WipeResult::Cancelled;
    }
    const bool notWiped = outcome == EntryOutcome::Failed || outcome == EntryOutcome::NotRemoved ||
                          outcome == EntryOutcome::Replaced || outcome == EntryOutcome::InUse;
    if (notWiped && firstFailure.empty()) {
      firstFailure = fullPath;
      result = resultOf(outcome);
    }
  }
  return result;
}

WipeResult WipeRegularFile(const std::string& path, FileTask& task) {
  struct stat st;
  const FileDescriptor fd(openRegular(path, kOpenForWipe, st));
  if (fd.get() < 0) {
    reportError(task, withPath("\nError opening %s for delete: ", path), errno);
    return WipeResult::Failed;
  }
  if (refusedForLinks(task, path, st)) return WipeResult::Failed;
  const std::vector<DataRange> ranges = dataRanges(fd.get(), static_cast<uint64_t>(st.st_size));
  uint64_t total = 0;
  for (const DataRange& range : ranges) total += range.length;
  DescriptorVolume file(fd.get());
  uint64_t done = 0;
  for (const DataRange& range : ranges) {
    for (uint64_t at = 0; at < range.length;) {
      if (stopRequested(&task)) {
        reportCancelled(task, done);
        return WipeResult::Cancelled;
      }
      const uint64_t chunk = std::min<uint64_t>(range.length - at, kWipeChunkSize);
      if (const int error = overwriteRange(file, range.offset + at, chunk, runRounds(task),
                                           wipeEnvironmentOf(&task), nullptr, nullptr);
          error != 0) {
        reportError(task, withPath("\nError overwriting %s: ", path), error);
        return WipeResult::Failed;
      }
      at += chunk;
      done += chunk;
      setPercent(task, static_cast<int32_t>(static_cast<unsigned __int128>(done) * 100 / total));
    }
  }
  // A write the file system reports only late fails the overwrite here,
  // before the name is touched.
  if (::fdatasync(fd.get()) != 0) {
    reportError(task, withPath("\nError overwriting %s: ", path), errno);
    return WipeResult::Failed;
  }
  return scrambleAndDelete(task, path, fd.get());
}

ExtentWipe WipeExtentFile(const std::string& path, bool throughDevice, FileTask& task) {
  // The extent wipe leaves the percent alone.
  const WipeEnvironment& env = wipeEnvironmentOf(&task);
  struct stat st;
  // Open until the name is gone: the file the scan mapped is the one the
  // name must still hold when it is renamed and deleted.
  const FileDescriptor scan(openRegular(path, kOpenForScan, st));
  if (scan.get() < 0) {
    reportError(task, withPath("\nError opening %s for compressed file scan: ", path), errno);
    return ExtentWipe::Failed;
  }
  std::vector<FileExtent> extents;
  const int scanError = listExtents(*env.extents, scan.get(), extents);
  if (scanError != 0) {
    // A file system that cannot map extents gets the ordinary wipe.
    if (isUnsupportedExtentQuery(scanError)) return ExtentWipe::NotHandled;
    reportError(task, "Scanning file: ", scanError);
    return ExtentWipe::Failed;
  }
  if (extents.empty()) return ExtentWipe::NotHandled;

  if (refusedForLinks(task, path, st)) return ExtentWipe::Failed;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  uint64_t written = 0;
  int error = 0;
  if (throughDevice) {
    const bool refused = std::any_of(extents.begin(), extents.end(), [](const FileExtent& e) {
      return (e.flags & deviceRefusedExtentFlags()) != 0;
    });
    if (refused) {
      reportError(task, withPath("\nError overwriting %s: ", path), EOPNOTSUPP);
      return ExtentWipe::Failed;
    }
    std::unique_ptr<Volume> volume = env.openVolume(st.st_dev, error);
    if (!volume) {
      reportError(task, withPath("\nError overwriting %s: ", path), error != 0 ? error : ENODEV);
      return ExtentWipe::Failed;
    }
    error = OverwriteExtents(*volume, extents, true, size, runRounds(task), &task, &written);
  } else {
    struct stat writeStatus;
    const FileDescriptor fd(openRegular(path, kOpenForWipe, writeStatus));
    if (fd.get() < 0) {
      reportError(task, withPath("\nError opening %s for delete: ", path), errno);
      return ExtentWipe::Failed;
    }
    if (refusedForLinks(task, path, writeStatus)) return ExtentWipe::Failed;
    // Another file under the name since the scan: the extents are not its
    // data, and it is not written.
    if (writeStatus.st_dev != st.st_dev || writeStatus.st_ino != st.st_ino) {
      reportReplaced(task, path, path);
      return ExtentWipe::Replaced;
    }
    DescriptorVolume file(fd.get());
    error = OverwriteExtents(file, extents, false, size, runRounds(task), &task, &written);
    if (error == 0 && ::fdatasync(fd.get()) != 0) error = errno;
  }
  if (error == ECANCELED && stopRequested(&task)) {
    reportCancelled(task, written);
    return ExtentWipe::Cancelled;
  }
  if (error != 0) {
    reportError(task, withPath("\nError overwriting %s: ", path), error);
    return ExtentWipe::Failed;
  }
  switch (scrambleAndDelete(task, path, scan.get())) {
    case WipeResult::Wiped: return ExtentWipe::Wiped;
    case WipeResult::Replaced: return ExtentWipe::Replaced;
    default: return ExtentWipe::NotRemoved;
  }
}

int OverwriteExtents(Volume& target, const std::vector<FileExtent>& extents, bool onDevice, uint64_t fileSize,
                     std::optional<int32_t> rounds, FileTask* task, uint64_t* written) {
  for (const FileExtent& e : extents) {
    uint64_t offset = 0;
    uint64_t length = 0;
    if (onDevice) {
      offset = e.physical;
      length = e.length;
    } else {
      if (e.logical >= fileSize) continue;
      offset = e.logical;
      length = std::min(e.length, fileSize - e.logical);
    }
    if (length == 0) continue;
    if (offset + length < offset) return EINVAL;
    if (const int error = OverwriteRange(target, offset, length, rounds, task, written); error != 0)
      return error;
  }
  return 0;
}

int OverwriteRange(Volume& target, uint64_t offset, uint64_t length, std::optional<int32_t> runRounds,
                   FileTask* task, uint64_t* written) {
  return overwriteRange(target, offset, length, runRounds, wipeEnvironmentOf(task), task, written);
}

int ScrambleFileName(const std::string& path, std::string& newPath, int fd) {
  return scrambleFileName(path, newPath, fd, wipeEnvironmentOf(nullptr));
}

namespace {

int overwriteRange(Volume& target, uint64_t offset, uint64_t length, std::optional<int32_t> runRounds,
                   const WipeEnvironment& env, FileTask* task, uint64_t* written) {
  const int32_t rounds = currentRounds(runRounds, env);
  if (const int error = preparePatterns(); error != 0) return error;
  const PatternBlocks& patterns = patternBlocks();
  for (uint64_t done = 0; done < length;) {
    if (stopRequested(task)) return ECANCELED;
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length - done, kWipeChunkSize));
    const uint64_t at = offset + done;
    for (int32_t round = 0; round < rounds; ++round) {
      for (const uint8_t* block : patterns.block) {
        if (env.beforeWrite) {
          if (const int error = env.beforeWrite(at, block, chunk); error != 0) return error;
        }
        if (const int error = target.writeAt(at, block, chunk); error != 0) return error;
      }
    }
    done += chunk;
    if (written != nullptr) *written += chunk;
  }
  return 0;
}

int scrambleFileName(const std::string& path, std::string& newPath, int fd, const WipeEnvironment& env) {
  newPath = path;
  const size_t nameStart = directoryPart(path).size();
  bool lookedAt = false;  // newPath was seen to hold the file since the last rename
  for (int i = 0; i < kWipeRenameCount; ++i) {
    std::string candidate = path;
    for (size_t k = nameStart; k < candidate.size(); ++k) {
      if (candidate[k] != '.') candidate[k] = static_cast<char>('A' + i);
    }
    // A file that already carries the candidate name keeps it: renaming a
    // file onto its own name would be refused as an existing target.
    if (candidate == newPath) continue;
    // A name that holds another file now (saved over the one wiped) is not
    // renamed; a name that is gone ends the renaming. The name the last
    // rename gave was looked at just after it, nothing of this wipe came
    // between: the look then stands for this one.
    int lookError = 0;
    const NameHolds holds = lookedAt ? NameHolds::TheFile : nameHolds(newPath, fd, lookError);
    switch (holds) {
      case NameHolds::TheFile: break;
      case NameHolds::AnotherFile: return 1;
      case NameHolds::Nothing: return 0;
    }
    if (env.rename(newPath, candidate) != 0) return 0;
    // The name changed hands between the look and the rename: the file
    // moved is another's, and goes back to the name it came from.
    switch (nameHolds(candidate, fd, lookError)) {
      case NameHolds::TheFile: lookedAt = true; break;
      case NameHolds::AnotherFile:
        if (env.rename(candidate, newPath) != 0) newPath = candidate;
        return 1;
      case NameHolds::Nothing: lookedAt = false; break;
    }
    newPath = candidate;
  }
  return 0;
}

}  // namespace

}  // namespace kv
