#pragma once

#include <cstdint>
#include <string>

namespace kv {

// What the plain part of an encrypted file says, read without any key: the
// method and flags bytes, the key ID or salt, and whether the Adler-32
// trailer holds. The encrypted fields (lengths and name) need the key.
enum class FileInfoStatus {
  Ok,             // the plain header is well formed and the file can hold its fields
  TooShort,       // the file ends before its header's fields and the trailer
  TooLong,        // 4 GiB or more: lengths in the format are 32-bit
  UnknownMethod,  // byte 0 is not a method 1..20
  UnknownFlags,   // flag bits 3..7 set, or a key ID in a password file
};

struct EncryptedFileInfo {
  FileInfoStatus status = FileInfoStatus::TooShort;
  uint64_t length = 0;  // the file's length
  uint8_t method = 0;   // byte 0 (valid only from UnknownFlags on)
  uint8_t flags = 0;    // byte 1, every bit
  bool userKey = false;
  bool compressed = false;
  bool hasKeyId = false;
  uint8_t keyId[16] = {};  // when hasKeyId
  uint8_t salt[8] = {};    // password files
  // Where the header-encrypted fields start, and the least length a file
  // with this header can have (its fixed fields with an empty name, the
  // trailer); both 0 unless the method and flags were understood.
  uint32_t fieldsOffset = 0;
  uint64_t minimumLength = 0;
  bool checksumMatches = false;  // false too for a file under 4 bytes
};

// Describes the `length` bytes of a whole file. Reads nothing outside them.
EncryptedFileInfo describeEncryptedFile(const uint8_t* data, uint64_t length);

// The same for an open regular file, read in place. False (errno set) when
// the file could not be examined or read.
bool describeEncryptedFile(int fd, EncryptedFileInfo& info);

// The plain header alone of the open regular file `fd`, `length` bytes
// long. False (errno set) when it cannot be read.
bool describeEncryptedHeader(int fd, uint64_t length, EncryptedFileInfo& info);

// The plain header of the file at `path` alone (its checksum, which means
// reading the whole file, is left false). False when the file cannot be
// opened or read, with `error` its errno, or 0 when it is no regular file
// (never opened, so that a pipe or a device cannot block the caller).
bool describeEncryptedHeader(const std::string& path, EncryptedFileInfo& info, int& error);

}  // namespace kv
