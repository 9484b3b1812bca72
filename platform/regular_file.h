#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

// Opens `path` for reading without waiting on it: the open does not block
// (a FIFO without a writer, a device), the descriptor's status is taken, and
// only a regular file is kept, with blocking reads restored. Returns the
// descriptor, or -1 with `error` set: the errno of the failure, or 0 when
// the path is not a regular file (a folder, FIFO, device or socket; `status`
// then tells which). `status` holds the file's status whenever the open
// itself worked.
int openRegularFile(const std::string& path, struct stat& status, int& error);

// Runs of Korvessan in any process agree through advisory locks on the
// files they work on: shared while a file is read as a source, exclusive
// while it is wiped. Takes the lock on the open file `fd` without waiting;
// false when another open of the file holds a lock that excludes it (errno
// EWOULDBLOCK). A file system without locks counts as no conflict. The lock
// goes with the descriptor.
enum class FileLock { Shared, Exclusive };
bool lockFileWithoutWaiting(int fd, FileLock kind);

// What a file of `mode` is, for messages: "a folder", "a FIFO", ...
const char* fileKindName(mode_t mode);

// Reads up to `size` bytes from the descriptor's position, retrying short
// and interrupted reads. Returns the count read (less only at the end of the
// file), or -1 with errno set.
ssize_t readUpTo(int fd, uint8_t* buffer, size_t size);

// The first `size` bytes of the regular file `path` into a zeroed buffer.
// Returns the count read, or -1 with errno set (EINVAL for a path that is
// not a regular file).
ssize_t readRegularFilePrefix(const std::string& path, uint8_t* buffer, size_t size);

// Reads `length` bytes at `offset`, retrying short and interrupted reads;
// false on an error or a file that ends before.
bool preadFully(int fd, uint8_t* data, uint64_t length, uint64_t offset);

// Writes `length` bytes at `offset`, retrying short and interrupted
// writes; false on an error (errno tells).
bool pwriteFully(int fd, const uint8_t* data, uint64_t length, uint64_t offset);

}  // namespace kv
