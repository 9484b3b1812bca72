#pragma once

#include <cstdint>
#include <string>

namespace kv {

// A key ID: a GUID's four fields. Its stored form (16 bytes, used in
// KeyMaterial::keyId, key files and encrypted files) is the 32-bit field and
// the two 16-bit fields each most significant byte first, then the 8 bytes
// in order. All zero means "no key ID".
struct KeyId {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
};

void storeKeyId(const KeyId& id, uint8_t stored[16]);
KeyId loadKeyId(const uint8_t stored[16]);
bool isZeroKeyId(const KeyId& id);

// 32 hex digits, no separators; the third field in lower case, the others
// in upper case ("%08lX%04X%04x%02X...").
std::string FormatKeyId(const KeyId& id);

// A new random key ID from libuuid. Returns false (and a zero ID) when the
// generator yielded all zeros.
bool newKeyId(KeyId& id);

}  // namespace kv
