#pragma once

#include <cstdint>
#include <string>

#include "engine/ops/byte_buffer.h"

namespace kv {

class Host;

// Key files: key ID (stored form, 16 bytes), then the n key bytes, then the
// 8 IV bytes; exactly n + 24 bytes with no length field. Raw key files (any
// name not ending in ".kvk") are the key bytes followed by the IV.

// True when the last four characters are exactly ".kvk" (case-sensitive).
bool isKeyFileName(const std::string& path);

// Writes the n + 24 bytes atomically with mode 0600. When the file cannot be
// created: "Cannot open file." (caption "Korvessan", warning icon, no
// owner) and false.
bool WriteKeyFile(Host& host, const std::string& path, const uint8_t keyId[16], const uint8_t* key,
                  uint32_t n, const uint8_t iv[8]);

// Returns n + 24 bytes: zeros overwritten from offset 0 with the start of
// the file. `opened` is false when the file could not be opened (silent;
// the bytes are then all zero).
ByteBuffer ReadKeyFile(Host& host, const std::string& path, uint32_t n, bool& opened);

// Key, IV and key ID taken out of a ReadKeyFile buffer.
struct LoadedKey {
  uint8_t keyId[16] = {};
  ByteBuffer key;  // n bytes
  uint8_t iv[8] = {};
  ~LoadedKey();
};
LoadedKey parseKeyFile(const ByteBuffer& bytes, uint32_t n);     // .kvk layout
LoadedKey parseRawKeyFile(const ByteBuffer& bytes, uint32_t n);  // raw layout

// The key search: the first "*.kvk" entry (pattern = directoryText +
// "*.kvk", no separator inserted) whose first 16 bytes equal bytes 2..17 of
// the file to decrypt.
enum class KeySearch { Found, NoKeyFiles, NoMatch, Unreadable };
KeySearch FindKeyFile(const std::string& directoryText, const std::string& fileToDecrypt, std::string& found);

}  // namespace kv
