/*
 * Copies first with copy_file_range. When the kernel declines, the remaining bytes go through
 * pread and write, starting from the same offset.
 */
#include "platform/file_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kv {

bool copyFile(int from, int to) {
  struct stat st;
  if (::fstat(from, &st) != 0) return false;
  off_t offset = 0;
  const off_t size = st.st_size;
  while (offset < size) {
    const ssize_t moved =
        ::copy_file_range(from, &offset, to, nullptr, static_cast<size_t>(size - offset), 0);
    if (moved > 0) continue;
    if (moved < 0 && errno == EINTR) continue;
    // These errors say the kernel cannot copy between these files at all, so the buffered loop
    // takes over at the current offset.
    if (moved == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
    return false;
  }
  // The rest through a buffer, where the kernel would not copy.
  std::vector<char> buffer(1 << 20);
  while (offset < size) {
    const ssize_t got = ::pread(from, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
    offset += got;
  }
  return true;
}

}  // namespace kv
