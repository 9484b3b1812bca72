#include "engine/ops/source_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/regular_file.h"

namespace kv {

bool sameFileState(const struct stat& before, const struct stat& after) {
  return before.st_dev == after.st_dev && before.st_ino == after.st_ino && before.st_size == after.st_size &&
         before.st_mtim.tv_sec == after.st_mtim.tv_sec && before.st_mtim.tv_nsec == after.st_mtim.tv_nsec &&
         before.st_ctim.tv_sec == after.st_ctim.tv_sec && before.st_ctim.tv_nsec == after.st_ctim.tv_nsec;
}

SourceFile::~SourceFile() {
  if (fd_ >= 0) ::close(fd_);
}

SourceRead SourceFile::restat() {
  if (fd_ < 0 || ::fstat(fd_, &status_) != 0) return SourceRead::ReadError;
  const auto size = static_cast<uint64_t>(status_.st_size);
  if (size > maxLength_ || size + spare_ > UINT32_MAX) return SourceRead::TooLarge;
  return SourceRead::Ok;
}

void SourceFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

SourceOpen SourceFile::open(const std::string& path, uint64_t maxLength, uint32_t spare) {
  if (fd_ >= 0) ::close(fd_);
  spare_ = spare;
  maxLength_ = maxLength;
  fd_ = openRegularFile(path, status_, error_);
  if (fd_ < 0) return error_ == 0 ? SourceOpen::NotRegular : SourceOpen::CannotOpen;
  // Read under a shared lock: a wipe by another run of Korvessan waits for
  // it, and one under way makes this run leave the file alone.
  if (!lockFileWithoutWaiting(fd_, FileLock::Shared)) {
    close();
    return SourceOpen::InUse;
  }
  const auto size = static_cast<uint64_t>(status_.st_size);
  if (size > maxLength || size + spare > UINT32_MAX) return SourceOpen::TooLarge;
  return SourceOpen::Ok;
}

SourceRead SourceFile::read(ByteBuffer& buffer) {
  if (fd_ < 0) return SourceRead::ReadError;
  // The file may have changed since it was sized: the whole of it as it is
  // now is read, and the status it has now is the one kept.
  if (::fstat(fd_, &status_) != 0) return SourceRead::ReadError;
  const auto size = static_cast<uint64_t>(status_.st_size);
  if (size > maxLength_ || size + spare_ > UINT32_MAX) return SourceRead::TooLarge;
  const uint32_t length = this->length();
  try {
    buffer.release();
    buffer.reserve(length + spare_);
    buffer.growTo(length, false);
  } catch (const std::bad_alloc&) {
    buffer.release();
    return SourceRead::OutOfMemory;
  }
  uint64_t done = 0;
  SourceRead result = SourceRead::Ok;
  while (done < length) {
    const ssize_t got = ::pread(fd_, buffer.data() + done, length - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {  // an error, or the file shrank
      result = SourceRead::ReadError;
      break;
    }
    done += static_cast<uint64_t>(got);
  }
  ::close(fd_);
  fd_ = -1;
  return result;
}

}  // namespace kv
