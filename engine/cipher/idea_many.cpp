#include "engine/cipher/idea.h"
#include "engine/cipher/simd_dispatch.h"

namespace kv {

void Idea::cryptMany(const block::Words* in, block::Words* out, size_t n, const uint32_t* z) {
  if (n >= 16 && simdAvailable()) {
    const size_t done = cryptManyAvx2(in, out, n, z);
    in += done;
    out += done;
    n -= done;
  }
  // IDEA's rounds have enough independent work per block that the portable
  // path gains nothing from interleaving; a plain loop keeps it simple.
  for (size_t i = 0; i < n; ++i) out[i] = crypt(in[i], z);
}

void Idea::encryptMany(const block::Words* in, block::Words* out, size_t n) const {
  cryptMany(in, out, n, encryptionKeys_);
}

void Idea::decryptMany(const block::Words* in, block::Words* out, size_t n) const {
  cryptMany(in, out, n, decryptionKeys_);
}

}  // namespace kv
