/*
 * Reads the plain part of an encrypted file (method byte, flags byte, key ID or salt) without any
 * key, and checks its Adler-32 trailer. describeHeader parses a prefix of at most kPlainPrefix
 * bytes. The in-memory describeEncryptedFile hands it the data directly, while the descriptor
 * overloads first read the prefix with pread at offset 0. The checksum covers everything but the
 * last four bytes: in one pass over memory, or through fileChecksumMatches on a descriptor. A file
 * longer than 32 bits allow is reported TooLong, and its checksum is never computed.
 */
#include "engine/ops/file_info.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/cipher/cipher_id.h"
#include "engine/ops/file_format.h"
#include "platform/file_descriptor.h"
#include "platform/regular_file.h"

namespace kv {

namespace {

constexpr uint32_t kMethodAndFlags = 2;
constexpr uint32_t kKeyIdLength = 16;
// Method, flags and either the key ID or the salt and check.
constexpr uint32_t kPlainPrefix = kMethodAndFlags + kKeyIdLength;

// Assembles four bytes least significant first, the trailer's byte order: bytes 01 02 03 04 give
// 0x04030201.
uint32_t getLE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Everything but the checksum, from the first `prefixLength` bytes
// (at most kPlainPrefix are looked at) of a file of `fileLength` bytes.
EncryptedFileInfo describeHeader(const uint8_t* prefix, uint32_t prefixLength, uint64_t fileLength) {
  EncryptedFileInfo info;
  info.length = fileLength;
  // Under six bytes there is no room for method, flags and trailer, so the default TooShort status
  // stands, with method and flags still 0.
  if (fileLength < kMethodAndFlags + kTrailerLength || prefixLength < kMethodAndFlags) return info;
  if (fileLength > kMaxEncryptedFileLength) {
    info.status = FileInfoStatus::TooLong;
    return info;
  }
  info.method = prefix[0];
  info.flags = prefix[1];
  info.userKey = (info.flags & kFlagUserKey) != 0;
  info.compressed = (info.flags & kFlagCompressed) != 0;
  info.hasKeyId = (info.flags & kFlagKeyId) != 0;
  if (!isValidMethod(info.method)) {
    info.status = FileInfoStatus::UnknownMethod;
    return info;
  }
  // A key ID belongs only to user-key files, so flag 4 without flag 1 is refused.
  if ((info.flags & ~kKnownFlags) != 0 || (info.hasKeyId && !info.userKey)) {
    info.status = FileInfoStatus::UnknownFlags;
    return info;
  }
  info.fieldsOffset = headerFieldsOffset(info.flags);
  // Original length, compressed length when compressed, name length byte.
  const uint32_t fixedFields = 4 + (info.compressed ? 4 : 0) + 1;
  // For example, fields at offset 18 in a compressed file need at least 18 + 9 + 4 = 31 bytes.
  info.minimumLength = uint64_t{info.fieldsOffset} + fixedFields + kTrailerLength;
  if (fileLength < info.minimumLength || prefixLength < info.fieldsOffset) {
    info.status = FileInfoStatus::TooShort;
    return info;
  }
  if (info.hasKeyId) std::memcpy(info.keyId, prefix + kKeyIdOffset, kKeyIdLength);
  if (!info.userKey) std::memcpy(info.salt, prefix + kSaltOffset, kSaltLength);
  info.status = FileInfoStatus::Ok;
  return info;
}

}  // namespace

EncryptedFileInfo describeEncryptedFile(const uint8_t* data, uint64_t length) {
  const auto prefixLength = static_cast<uint32_t>(std::min<uint64_t>(length, kPlainPrefix));
  EncryptedFileInfo info = describeHeader(data, prefixLength, length);
  if (length >= kTrailerLength && info.status != FileInfoStatus::TooLong) {
    const uint64_t covered = length - kTrailerLength;
    // Adler-32 starts from 1, and the trailer is read as little-endian from the last four bytes.
    info.checksumMatches = adler32Update(1, data, covered) == getLE32(data + covered);
  }
  return info;
}

bool describeEncryptedHeader(int fd, uint64_t length, EncryptedFileInfo& info) {
  uint8_t prefix[kPlainPrefix];
  const auto prefixLength = static_cast<uint32_t>(std::min<uint64_t>(length, kPlainPrefix));
  // errno is cleared first so that a short read, which sets none, is reported as EIO.
  errno = 0;
  if (!preadFully(fd, prefix, prefixLength, 0)) {
    if (errno == 0) errno = EIO;  // the file shrank under us
    return false;
  }
  info = describeHeader(prefix, prefixLength, length);
  return true;
}

bool describeEncryptedHeader(const std::string& path, EncryptedFileInfo& info, int& error) {
  struct stat st;
  error = 0;
  const FileDescriptor fd(openRegularFile(path, st, error));
  if (fd.get() < 0) return false;
  if (describeEncryptedHeader(fd.get(), static_cast<uint64_t>(st.st_size), info)) return true;
  error = errno;
  return false;
}

bool describeEncryptedFile(int fd, EncryptedFileInfo& info) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    // A folder gets EISDIR; any other file that is not regular gets EINVAL.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  const auto length = static_cast<uint64_t>(st.st_size);
  if (!describeEncryptedHeader(fd, length, info)) return false;
  // Such a file cannot be decrypted anyway; its gigabytes are not read.
  if (info.status == FileInfoStatus::TooLong) return true;
  bool readError = false;
  errno = 0;
  info.checksumMatches = fileChecksumMatches(fd, length, readError);
  if (readError) {
    if (errno == 0) errno = EIO;
    return false;
  }
  return true;
}

}  // namespace kv
