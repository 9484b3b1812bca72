/*
 * Bulk GOST encryption and decryption. cryptMany gives whole groups of 8 blocks to the AVX2 kernel
 * and passes the rest to cryptManyPortable. That function runs four blocks in step and does the
 * last zero to three blocks one at a time. Both kernels take their round order from one of the two
 * schedules, where each entry picks one of the eight key words. portableMany and avx2Many reach
 * each kernel alone.
 */
#include "engine/cipher/gost.h"
#include "engine/cipher/many_kernels.h"
#include "engine/cipher/simd_dispatch.h"

namespace kv {

// K0..K7 three times then K7..K0 to encrypt; the reverse to decrypt.
const Gost::Schedule Gost::kEncryptSchedule = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7,
                                               0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
const Gost::Schedule Gost::kDecryptSchedule = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0,
                                               7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0};

void Gost::cryptMany(const block::Words* in, block::Words* out, size_t n, bool encrypting) const {
  // For n = 21 with AVX2, runGroups<4> does nothing because it needs 32 blocks, and runGroups<1>
  // does 16. The portable path gets the last 5: four in the lane loop and one alone.
  const size_t done = avx2Many(*this, in, out, n, encrypting);
  cryptManyPortable(in + done, out + done, n - done, encrypting);
}

void Gost::cryptManyPortable(const block::Words* in, block::Words* out, size_t n, bool encrypting) const {
  const Schedule& order = encrypting ? kEncryptSchedule : kDecryptSchedule;
  // Each round waits on the table loads of the one before; four blocks in
  // step let those waits overlap.
  constexpr size_t kLanes = 4;
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    uint32_t n1[kLanes], n2[kLanes];
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) {
      n1[j] = in[i + j].first;
      n2[j] = in[i + j].second;
    }
    for (int round = 0; round < 32; round += 2) {
      const uint32_t even = k_[order[round]], odd = k_[order[round + 1]];
#pragma GCC unroll 4
      for (size_t j = 0; j < kLanes; ++j) n2[j] ^= f(n1[j] + even);
#pragma GCC unroll 4
      for (size_t j = 0; j < kLanes; ++j) n1[j] ^= f(n2[j] + odd);
    }
#pragma GCC unroll 4
    // The words go out as n2, n1, the same order storeExchanged uses, so both kernels give the
    // same blocks. Every block of the group is read before any is written, which keeps in-place
    // calls working.
    for (size_t j = 0; j < kLanes; ++j) out[i + j] = {n2[j], n1[j]};
  }
  for (; i < n; ++i) out[i] = encrypting ? encrypt(in[i]) : decrypt(in[i]);
}

void portableMany(const Gost& cipher, const block::Words* in, block::Words* out, size_t n, bool encrypting) {
  cipher.cryptManyPortable(in, out, n, encrypting);
}

size_t avx2Many(const Gost& cipher, const block::Words* in, block::Words* out, size_t n, bool encrypting) {
  // With fewer than 8 blocks no group fits, so the processor check is skipped.
  if (n < 8 || !simdAvailable()) return 0;
  const Gost::Schedule& order = encrypting ? Gost::kEncryptSchedule : Gost::kDecryptSchedule;
  return Gost::cryptManyAvx2(in, out, n, cipher.k_, order.data());
}

void Gost::encryptMany(const block::Words* in, block::Words* out, size_t n) const {
  cryptMany(in, out, n, true);
}

void Gost::decryptMany(const block::Words* in, block::Words* out, size_t n) const {
  cryptMany(in, out, n, false);
}

}  // namespace kv
