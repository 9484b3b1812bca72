#pragma once

#include <cstdint>

#include "platform/byte_buffer.h"

namespace kv {

// The secret side of one job. Every buffer clears itself when freed; the
// key ID is cleared by the destructor.
struct KeyMaterial {
  KeyMaterial();
  ~KeyMaterial();
  KeyMaterial(const KeyMaterial&) = delete;
  KeyMaterial& operator=(const KeyMaterial&) = delete;

  int32_t userKey = 0;     // nonzero: the key is a user key
  uint8_t keyId[16] = {};  // key ID of the user key
  ByteBuffer key;          // cipher key
  ByteBuffer saltDigest;   // 20 bytes; the first 8 are the file's salt
  ByteBuffer iv;           // initial vector
  ByteBuffer checkDigest;  // 20 bytes; the first 8 are the passphrase check
  ByteBuffer passphrase;   // as typed, no terminator
};

}  // namespace kv
