/*
 * Wraps POSIX descriptor work in retry loops. openRegularFile opens without blocking, checks the
 * type with fstat and only then restores blocking reads; the prefix reader goes through it. The
 * positional read and write helpers loop until the whole length is done, retrying EINTR and
 * failing on a zero-byte result.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_descriptor.h"

namespace kv {

int openRegularFile(const std::string& path, struct stat& status, int& error) {
  error = 0;
  int fd;
  do {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; it is cleared again only
    // once the file is known to be regular.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (::fstat(fd, &status) != 0) {
    error = errno;
  } else if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    // `error` stays 0 here, which tells callers the path is not a regular file; `status` still
    // holds its type.
    return -1;
  } else {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool lockFileWithoutWaiting(int fd, FileLock kind) {
  const int operation = (kind == FileLock::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  for (;;) {
    if (::flock(fd, operation) == 0) return true;
    if (errno == EINTR) continue;
    // Any errno other than EWOULDBLOCK returns true, so only a conflicting lock held elsewhere
    // gives false.
    return errno != EWOULDBLOCK;
  }
}

const char* fileKindName(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

ssize_t readUpTo(int fd, uint8_t* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

ssize_t readRegularFilePrefix(const std::string& path, uint8_t* buffer, size_t size) {
  // Zeroed first, so bytes past a short file or a failed open read as zero.
  std::memset(buffer, 0, size);
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  struct stat st;
  int error = 0;
  const FileDescriptor fd(openRegularFile(path, st, error));
  if (fd.get() < 0) {
    // An error of 0 means the path was not a regular file, reported as EINVAL.
    errno = error != 0 ? error : EINVAL;
    return -1;
  }
  return readUpTo(fd.get(), buffer, size);
}

bool preadFully(int fd, uint8_t* data, uint64_t length, uint64_t offset) {
  while (length != 0) {
    const ssize_t got = ::pread(fd, data, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // A zero return means the file ended before `length` bytes were read.
    if (got <= 0) return false;
    data += got;
    length -= static_cast<uint64_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

bool pwriteFully(int fd, const uint8_t* data, uint64_t length, uint64_t offset) {
  while (length != 0) {
    const ssize_t put = ::pwrite(fd, data, length, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    length -= static_cast<uint64_t>(put);
    offset += static_cast<uint64_t>(put);
  }
  return true;
}

}  // namespace kv
