/*
 * Bulk Blowfish over arrays of words. Full groups of four blocks run the sixteen rounds in
 * lockstep, with each round applied to all four lanes before the next. The last zero to three
 * blocks go through the one-block encrypt or decrypt.
 */
#include "engine/cipher/blowfish.h"

namespace kv {

namespace {

// Each round waits on four S-box loads of the one before; blocks taken four
// at a time keep the loads of the others in flight meanwhile.
constexpr size_t kLanes = 4;

}  // namespace

void Blowfish::encryptMany(const block::Words* in, block::Words* out, size_t n) const {
  size_t i = 0;
  // Writing i + kLanes <= n keeps the test from wrapping when n < 4. For n = 6, one group does
  // blocks 0-3 and the tail loop does 4 and 5.
  for (; i + kLanes <= n; i += kLanes) {
    uint32_t l[kLanes], r[kLanes];
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) {
      l[j] = in[i + j].first ^ p_[0];
      r[j] = in[i + j].second;
    }
    // k steps by two over subkeys 1..16; p_[0] and p_[17] are the whitening words, applied outside
    // the loop.
    for (int k = 1; k < 17; k += 2) {
#pragma GCC unroll 4
      for (size_t j = 0; j < kLanes; ++j) r[j] = block::opaque(r[j] ^ p_[k]) ^ f(l[j]);
#pragma GCC unroll 4
      for (size_t j = 0; j < kLanes; ++j) l[j] = block::opaque(l[j] ^ p_[k + 1]) ^ f(r[j]);
    }
#pragma GCC unroll 4
    // Every lane of the group was read into l and r before this store, so in and out may be the
    // same array.
    for (size_t j = 0; j < kLanes; ++j) out[i + j] = {r[j] ^ p_[17], l[j]};
  }
  for (; i < n; ++i) out[i] = encrypt(in[i]);
}

void Blowfish::decryptMany(const block::Words* in, block::Words* out, size_t n) const {
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    uint32_t l[kLanes], r[kLanes];
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) {
      l[j] = in[i + j].first ^ p_[17];
      r[j] = in[i + j].second;
    }
    for (int k = 16; k > 0; k -= 2) {
#pragma GCC unroll 4
      for (size_t j = 0; j < kLanes; ++j) r[j] = block::opaque(r[j] ^ p_[k]) ^ f(l[j]);
#pragma GCC unroll 4
      for (size_t j = 0; j < kLanes; ++j) l[j] = block::opaque(l[j] ^ p_[k - 1]) ^ f(r[j]);
    }
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) out[i + j] = {r[j] ^ p_[0], l[j]};
  }
  for (; i < n; ++i) out[i] = decrypt(in[i]);
}

}  // namespace kv
