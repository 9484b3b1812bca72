#pragma once

#include <cstdint>
#include <memory>

#include "engine/cipher/cipher_id.h"
#include "support/hex.h"

namespace kv::test {

// One block cipher from an independent source: Crypto++ for Blowfish,
// CAST-128, IDEA and RC5 (keys normalised to what the engine consumes),
// the slow round-by-round GOST otherwise.
class ReferenceCipher {
 public:
  virtual ~ReferenceCipher() = default;
  virtual Bytes encrypt(const Bytes& block) const = 0;
  virtual Bytes decrypt(const Bytes& block) const = 0;
};
std::unique_ptr<ReferenceCipher> referenceCipher(CipherId cipher, const Bytes& key);

// The data flow of every method written out from its definition, block by
// block on byte strings. Output lengths follow the transform contract
// (ECB/CBC decryption returns the whole blocks only).
Bytes referenceEncrypt(uint8_t method, const Bytes& key, const Bytes& iv, const Bytes& plain);
Bytes referenceDecrypt(uint8_t method, const Bytes& key, const Bytes& iv, const Bytes& cipher);

}  // namespace kv::test
