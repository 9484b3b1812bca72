#include "platform/atomic_file.h"
#include "platform/directory_syncs.h"
#include "platform/file_descriptor.h"
#include "platform/random_bytes.h"
#include "platform/regular_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace kv {

std::string directoryPart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string namePart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno;
}

void syncParentDirectory(const std::string& path) {
  const std::string dir = directoryPart(path);
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

AtomicFile::~AtomicFile() { abandon(); }

void AtomicFile::syncDirectory() {
  if (!sync_) return;
  if (directorySyncs_ != nullptr) {
    directorySyncs_->add(finalPath_);
  } else {
    syncParentDirectory(finalPath_);
  }
}

bool AtomicFile::fail() {
  error_ = errno;
  return false;
}

namespace {

// An unnamed file can be given its name only through /proc/self/fd (linking
// with AT_EMPTY_PATH needs a capability ordinary users lack).
bool canNameUnnamedFiles() { return ::access("/proc/self/fd", F_OK) == 0; }

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An exclusive lock, taken without waiting, on the regular file a commit is
// about to replace, held until the new file has its name: a file another
// process reads (a shared lock) or wipes (an exclusive one) is not replaced,
// as that process goes on with whatever file has the name afterwards (its
// wipe after encryption would wipe the new one). A name that holds
// something other than a regular file (a pipe, a device, a folder, or a
// link to one or to nothing) is not replaced either, and is never opened.
// Nothing is locked where the name holds a link to a regular file or one
// this process cannot open.
class ReplacedFileLock {
 public:
  explicit ReplacedFileLock(const std::string& path) : file_(openRegular(path, notRegular_)) {
    struct stat status {};
    if (file_.get() < 0 || ::fstat(file_.get(), &status) != 0) return;
    if (!S_ISREG(status.st_mode)) {
      notRegular_ = true;  // swapped in since it was looked at
      return;
    }
    inUse_ = !lockFileWithoutWaiting(file_.get(), FileLock::Exclusive);
  }

  bool inUse() const { return inUse_; }
  bool notRegular() const { return notRegular_; }

 private:
  // The file at `path` when it is a regular one, else -1; `notRegular`
  // tells that something else is there.
  static int openRegular(const std::string& path, bool& notRegular) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return -1;  // nothing there
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
      notRegular = true;
      return -1;
    }
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }

  bool notRegular_ = false;  // declared before file_: set while it is opened
  FileDescriptor file_;
  bool inUse_ = false;
};

}  // namespace

bool AtomicFile::retarget(const std::string& finalPath) {
  if (fd_ < 0 || directoryPart(finalPath) != directoryPart(finalPath_)) return false;
  finalPath_ = finalPath;
  return true;
}

bool AtomicFile::open(const std::string& finalPath, mode_t mode) {
  abandon();
  error_ = 0;
  finalPath_ = finalPath;
  // Preferably an unnamed file in the target directory: it has no name
  // until the commit links it into place, so nothing is left behind even
  // when the process is killed.
  if (canNameUnnamedFiles()) {
    const std::string directory = directoryPart(finalPath).empty() ? "." : directoryPart(finalPath);
    fd_ = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      unnamed_ = true;
      return true;
    }
  }
  unnamed_ = false;
  // Otherwise a hidden, random name in the same directory, so the final
  // rename stays on one file system; O_EXCL never reuses an existing file,
  // and the mode goes through the process umask like any newly created file.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string candidate = directoryPart(finalPath) + randomHiddenName();
    if (candidate.size() == directoryPart(finalPath).size()) return fail();
    fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      tempPath_ = candidate;
      return true;
    }
    if (errno != EEXIST) return fail();
  }
  return fail();
}

std::string AtomicFile::randomHiddenName() {
  uint8_t random[6];
  if (fillRandom(random, sizeof random) != 0) return std::string();
  static const char kDigits[] = "0123456789abcdef";
  std::string name = ".kvtmp-";
  for (uint8_t b : random) {
    name += kDigits[b >> 4];
    name += kDigits[b & 15];
  }
  return name;
}

bool AtomicFile::setPermissions(mode_t mode) {
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  if (::fchmod(fd_, mode & kPermissionBits) != 0) return fail();
  return true;
}

bool AtomicFile::write(const void* data, size_t size) {
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  const auto* p = static_cast<const char*>(data);
  while (size != 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    if (n == 0) {
      error_ = ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFile::commit(bool replaceExisting) {
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  targetInUse_ = false;
  targetNotRegular_ = false;
  if (sync_ && ::fsync(fd_) != 0) return fail();
  std::optional<ReplacedFileLock> replaced;
  if (replaceExisting) {
    replaced.emplace(finalPath_);
    if (replaced->notRegular()) {
      targetNotRegular_ = true;
      error_ = EEXIST;
      abandon();
      return false;
    }
    if (replaced->inUse()) {
      targetInUse_ = true;
      error_ = EWOULDBLOCK;
      return false;
    }
  }
  if (unnamed_) return commitUnnamed(replaceExisting);
  if (::close(fd_) != 0) {
    fd_ = -1;
    return fail();
  }
  fd_ = -1;
  if (replaceExisting) {
    if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) return fail();
  } else {
    const int err = renameNoReplace(tempPath_, finalPath_);
    if (err != 0) {
      error_ = err;
      return false;
    }
  }
  tempPath_.clear();
  syncDirectory();
  return true;
}

bool AtomicFile::commitUnnamed(bool replaceExisting) {
  // linkat never replaces an existing name: that is the no-replace commit.
  // Replacing goes through a hidden name and a rename over the old file.
  const std::string source = procPath(fd_);
  if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, finalPath_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    if (errno != EEXIST || !replaceExisting) return fail();
    std::string hidden;
    for (int attempt = 0; attempt < 16 && hidden.empty(); ++attempt) {
      const std::string candidate = directoryPart(finalPath_) + randomHiddenName();
      if (candidate.size() == directoryPart(finalPath_).size()) return fail();
      if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        hidden = candidate;
      } else if (errno != EEXIST) {
        return fail();
      }
    }
    if (hidden.empty()) return fail();
    if (::rename(hidden.c_str(), finalPath_.c_str()) != 0) {
      const int err = errno;
      ::unlink(hidden.c_str());
      errno = err;
      return fail();
    }
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) error_ = errno;  // the data was synced and named already
  syncDirectory();
  return true;
}

void AtomicFile::abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
  }
}

}  // namespace kv
