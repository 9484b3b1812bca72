#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/byte_buffer.h"

namespace kv {

// Whether two statuses describe the same file with the same size,
// modification time and change time.
bool sameFileState(const struct stat& before, const struct stat& after);

enum class SourceOpen { Ok, CannotOpen, NotRegular, TooLarge, InUse };
enum class SourceRead { Ok, TooLarge, OutOfMemory, ReadError };

// A source file of the encryption, opened and sized first and read only
// later, so that nothing is read before the output is settled.
class SourceFile {
 public:
  SourceFile() = default;
  ~SourceFile();
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  // Opens a regular file no longer than `maxLength` bytes that, with
  // `spare` more bytes, fits a 32-bit length.
  SourceOpen open(const std::string& path, uint64_t maxLength, uint32_t spare);
  // The open's errno after CannotOpen.
  int error() const { return error_; }
  uint32_t length() const { return static_cast<uint32_t>(status_.st_size); }
  // The status taken when the file was opened, and again when it is read.
  const struct stat& status() const { return status_; }
  // Takes the file's status again before it is read in chunks: it may have
  // changed since it was sized. TooLarge: it grew past the limit.
  SourceRead restat();
  // The open descriptor (-1 once read or closed), for reading in chunks.
  int fd() const { return fd_; }
  void close();
  // Reads the whole file as it is now into `buffer`, with `spare` bytes of
  // extra capacity for the cipher's padding, and closes it. TooLarge: the
  // file grew past the limit since it was opened.
  SourceRead read(ByteBuffer& buffer);

 private:
  int fd_ = -1;
  uint32_t spare_ = 0;
  uint64_t maxLength_ = 0;
  int error_ = 0;
  struct stat status_ {};
};

}  // namespace kv
