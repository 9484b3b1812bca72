/*
 * File helpers for install and removal: a whole-file read that treats a missing file as absent
 * rather than as an error, atomic writes through AtomicFile, a lookup of permission bits, and
 * folder creation that reports each folder it made. Each returns 0, or 1 with `message` naming the
 * path and the errno text.
 */
#include "shell/file_manager_menus/menu_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"

namespace kv::shell {

namespace {

std::string failure(const std::string& path, int error) { return path + ": " + std::strerror(error); }

}  // namespace

int readWholeFile(const std::string& path, std::string& content, bool& exists, std::string& message) {
  content.clear();
  exists = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only ENOENT means absent; any other error, such as EACCES, fails, so a file that cannot be
    // read is never taken for a missing one.
    if (errno == ENOENT) return 0;
    message = failure(path, errno);
    return 1;
  }
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      message = failure(path, errno);
      ::close(fd);
      return 1;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  exists = true;
  return 0;
}

mode_t existingMode(const std::string& path, mode_t fallback) {
  struct stat st;
  // A stat failure or a file that is not a regular file gets `fallback`.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fallback;
  return st.st_mode & kPermissionBits;
}

int writeFileAtomically(const std::string& path, const std::string& content, mode_t mode,
                        std::string& message) {
  AtomicFile file;
  if (!file.open(path, mode) || !file.setPermissions(mode) || !file.write(content.data(), content.size()) ||
      !file.commit(true)) {
    message = failure(path, file.error());
    return 1;
  }
  return 0;
}

std::string parentFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  // For example, "/a/b" gives "/a", while "/a" and "name" both give "/".
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

int makeFolders(const std::string& folder, std::vector<std::string>& created, std::string& message) {
  size_t at = 0;
  while (at != std::string::npos) {
    // Each prefix is tried in turn: for "/a/b", "/a" first, then the whole path once find returns
    // npos.
    at = folder.find('/', at + 1);
    const std::string part = folder.substr(0, at);
    if (part.empty()) continue;
    struct stat st;
    if (::stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        message = part + ": is not a folder";
        return 1;
      }
      continue;
    }
    if (errno != ENOENT || ::mkdir(part.c_str(), 0755) != 0) {
      message = failure(part, errno);
      return 1;
    }
    // Folders are appended parent first, which is why rollback removes them in reverse.
    created.push_back(part);
  }
  return 0;
}

}  // namespace kv::shell
