/*
 * Bulk IDEA: the subkey table passed as z decides the direction. Whole groups of 16 blocks go to
 * the AVX2 kernel, and the rest go through crypt one block at a time.
 */
#include "engine/cipher/idea.h"
#include "engine/cipher/many_kernels.h"
#include "engine/cipher/simd_dispatch.h"

namespace kv {

void Idea::cryptMany(const block::Words* in, block::Words* out, size_t n, const uint32_t* z) {
  // With n = 37, runGroups<4> needs 64 blocks, so runGroups<1> does 32 and the portable loop does
  // the last 5.
  const size_t done = n >= 16 && simdAvailable() ? cryptManyAvx2(in, out, n, z) : 0;
  cryptManyPortable(in + done, out + done, n - done, z);
}

void Idea::cryptManyPortable(const block::Words* in, block::Words* out, size_t n, const uint32_t* z) {
  // IDEA's rounds have enough independent work per block that the portable
  // path gains nothing from interleaving; a plain loop keeps it simple.
  for (size_t i = 0; i < n; ++i) out[i] = crypt(in[i], z);
}

void portableMany(const Idea& cipher, const block::Words* in, block::Words* out, size_t n, bool encrypting) {
  // decryptionKeys_ holds zeros until prepareDecryption has run.
  Idea::cryptManyPortable(in, out, n, encrypting ? cipher.encryptionKeys_ : cipher.decryptionKeys_);
}

size_t avx2Many(const Idea& cipher, const block::Words* in, block::Words* out, size_t n, bool encrypting) {
  if (n < 16 || !simdAvailable()) return 0;
  return Idea::cryptManyAvx2(in, out, n, encrypting ? cipher.encryptionKeys_ : cipher.decryptionKeys_);
}

void Idea::encryptMany(const block::Words* in, block::Words* out, size_t n) const {
  cryptMany(in, out, n, encryptionKeys_);
}

void Idea::decryptMany(const block::Words* in, block::Words* out, size_t n) const {
  cryptMany(in, out, n, decryptionKeys_);
}

}  // namespace kv
