#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/keys/key_id.h"
#include "platform/byte_buffer.h"

namespace kv {

class Host;

// Key files: key ID (stored form, 16 bytes), then the n key bytes, then the
// 8 IV bytes; exactly n + 24 bytes with no length field. Raw key files (any
// name not ending in ".kvk") are the key bytes followed by the IV.

// The longest user key any cipher takes (Blowfish's 56 bytes).
inline constexpr uint32_t kLargestUserKey = 56;

// The key size a ".kvk" key file of `fileLength` bytes holds: n + 24 bytes
// hold an n-byte key. 0 when no key of 1..kLargestUserKey bytes fits.
uint32_t keyFileKeySize(uint64_t fileLength);

// True when the last four characters are exactly ".kvk" (case-sensitive).
bool isKeyFileName(const std::string& path);

// Writes the n + 24 bytes atomically with mode 0600, replacing an existing
// file. When the file cannot be created or written in full: "Cannot open
// file." (caption "Korvessan", warning icon, no owner) and false; the old
// file, if any, is then left as it was.
bool WriteKeyFile(Host& host, const std::string& path, const uint8_t keyId[16], const uint8_t* key,
                  uint32_t n, const uint8_t iv[8]);

// Returns n + 24 bytes: zeros overwritten from offset 0 with the start of
// the file (at most n + 24 bytes are read; nothing beyond them is used).
// `opened` is false when the file could not be opened (silent) or when a
// read failed after opening ("Cannot open file.", caption "Korvessan",
// warning icon, no owner); the bytes are then all zero.
ByteBuffer ReadKeyFile(Host& host, const std::string& path, uint32_t n, bool& opened);

// Key, IV and key ID taken out of a ReadKeyFile buffer. Bytes the buffer
// lacks count as zero.
struct LoadedKey {
  uint8_t keyId[16] = {};
  ByteBuffer key;  // n bytes
  uint8_t iv[8] = {};
  LoadedKey() = default;
  LoadedKey(LoadedKey&&) = default;
  LoadedKey& operator=(LoadedKey&&) = default;
  ~LoadedKey();
};
LoadedKey parseKeyFile(const ByteBuffer& bytes, uint32_t n);     // .kvk layout
LoadedKey parseRawKeyFile(const ByteBuffer& bytes, uint32_t n);  // raw layout

// The flags byte (byte 1) of an encrypted file says whether bytes 2..17
// hold the key ID of the user key it was encrypted with: bit 0 (user key)
// and bit 2 (key ID present) must both be set.
inline constexpr uint8_t kStoredKeyIdFlags = 1 | 4;

// The key ID an encrypted file carries. False when the file cannot be
// read, is shorter than its header's key ID, does not carry one, or carries
// the all-zero ID (a key that had none); `id` is then all zero.
bool readFileKeyId(const std::string& encryptedPath, KeyId& id);

// Whether decrypting `encryptedPath` with the key of a ".kvk" key file
// whose key ID is `keyFileId` is known to be wrong: the file carries a key
// ID and the key file has a nonzero one that differs from it. `fileId`
// receives the file's key ID (all zero when it carries none). A file or key
// without a key ID cannot be checked and never counts as a mismatch.
bool keyIdMismatch(const std::string& encryptedPath, const KeyId& keyFileId, KeyId& fileId);

// The key search: the first "*.kvk" entry (pattern = directoryText +
// "*.kvk", no separator inserted, split at the last '/' into the directory
// to list and the name pattern) whose first 16 bytes equal bytes 2..17 of
// the file to decrypt, in the order the directory lists its entries.
// Directories are skipped silently. A candidate that cannot be opened or
// read, or is no regular file (a FIFO, a dangling link), is skipped too and
// its path added to `skipped`, so that a front end can name it. Bytes
// missing from a file shorter than what is read count as zero.
//   Found:      `found` is the matching file's path (directory part + name).
//   NoKeyFiles: no entry matches the pattern (or the directory cannot be
//               listed).
//   Unreadable: the file to decrypt cannot be opened or read.
//   NoMatch:    every readable candidate was examined, none matches.
enum class KeySearch { Found, NoKeyFiles, NoMatch, Unreadable };
KeySearch FindKeyFile(const std::string& directoryText, const std::string& fileToDecrypt, std::string& found,
                      std::vector<std::string>& skipped);

}  // namespace kv
