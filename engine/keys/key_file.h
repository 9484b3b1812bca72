#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_buffer.h"

namespace kv {

class Host;

// Key files: key ID (stored form, 16 bytes), then the n key bytes, then the
// 8 IV bytes; exactly n + 24 bytes with no length field. Raw key files (any
// name not ending in ".kvk") are the key bytes followed by the IV.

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

// The key search: the first "*.kvk" entry (pattern = directoryText +
// "*.kvk", no separator inserted, split at the last '/' into the directory
// to list and the name pattern) whose first 16 bytes equal bytes 2..17 of
// the file to decrypt, in the order the directory lists its entries.
// Directories are skipped. Bytes missing from a file shorter than what is
// read count as zero.
//   Found:      `found` is the matching file's path (directory part + name).
//   NoKeyFiles: no entry matches the pattern (or the directory cannot be
//               listed).
//   Unreadable: the file to decrypt, or a candidate met before a match,
//               cannot be opened or read; the search ends there.
//   NoMatch:    every candidate was examined, none matches.
enum class KeySearch { Found, NoKeyFiles, NoMatch, Unreadable };
KeySearch FindKeyFile(const std::string& directoryText, const std::string& fileToDecrypt, std::string& found);

}  // namespace kv
