#include "engine/ops/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/file_descriptor.h"

namespace kv {

SourceRead readWholeFile(const std::string& path, ByteBuffer& buffer, uint64_t maxLength, uint32_t spare) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return SourceRead::CannotOpen;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return SourceRead::CannotOpen;
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size > maxLength || size + spare > UINT32_MAX) return SourceRead::TooLarge;
  const auto length = static_cast<uint32_t>(size);
  try {
    buffer.release();
    buffer.reserve(length + spare);
    buffer.growTo(length, false);
  } catch (const std::bad_alloc&) {
    buffer.release();
    return SourceRead::OutOfMemory;
  }
  uint64_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(fd.get(), buffer.data() + done, length - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return SourceRead::ReadError;  // an error, or the file shrank
    done += static_cast<uint64_t>(got);
  }
  return SourceRead::Ok;
}

}  // namespace kv
