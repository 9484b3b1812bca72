#include "platform/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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
  std::string dir = directoryPart(path);
  if (dir.empty()) dir = ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

AtomicFile::~AtomicFile() { abandon(); }

bool AtomicFile::fail() {
  error_ = errno;
  return false;
}

bool AtomicFile::open(const std::string& finalPath, mode_t mode) {
  abandon();
  error_ = 0;
  finalPath_ = finalPath;
  // A hidden name in the same directory, so the final rename stays on one
  // file system; mkostemp picks a fresh name and creates it exclusively.
  std::string pattern = directoryPart(finalPath) + "." + namePart(finalPath) + ".kvtmp-XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) return fail();
  tempPath_ = pattern;
  if (::fchmod(fd_, mode) != 0) {
    const bool ok = fail();
    abandon();
    return ok;
  }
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
  if (::fsync(fd_) != 0) return fail();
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
  syncParentDirectory(finalPath_);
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
