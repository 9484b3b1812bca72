/*
 * Encrypts and decrypts arrays of two-word RC5 blocks. encryptMany and decryptMany first call
 * avx2Many, which returns how many leading blocks the AVX2 kernel finished (0 when there are fewer
 * than 8 blocks or no AVX2). The portable kernels then take the rest from that offset: four blocks
 * at a time, then encrypt() or decrypt() on each leftover block. Each block's A word comes from
 * `second` and its B word from `first`, and results are stored back as {B, A}.
 */
#include "engine/cipher/many_kernels.h"
#include "engine/cipher/rc5.h"
#include "engine/cipher/simd_dispatch.h"

namespace kv {

namespace {

// Every step waits on the rotation count from the step before; four blocks
// in step fill those waits.
constexpr size_t kLanes = 4;

}  // namespace

// Per block: A = second + S[0] and B = first + S[1], then each round r sets A = rotl(A ^ B, B) +
// S[2r] and B = rotl(B ^ A, A) + S[2r+1]. Example: n = 10 runs groups at i = 0 and 4, and blocks 8
// and 9 go through encrypt().
void Rc5::encryptManyPortable(const block::Words* in, block::Words* out, size_t n) const {
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    uint32_t a[kLanes], b[kLanes];
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) {
      a[j] = in[i + j].second + s_[0];
      b[j] = in[i + j].first + s_[1];
    }
    for (int r = 1; r <= kRounds; ++r) {
#pragma GCC unroll 4
      for (size_t j = 0; j < kLanes; ++j)
        a[j] = std::rotl(a[j] ^ b[j], static_cast<int>(b[j] & 31)) + s_[2 * r];
#pragma GCC unroll 4
      // Runs after every lane's A is updated, because B's rotation count is the new A.
      for (size_t j = 0; j < kLanes; ++j) {
        b[j] = std::rotl(b[j] ^ a[j], static_cast<int>(a[j] & 31)) + s_[2 * r + 1];
      }
    }
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) out[i + j] = {b[j], a[j]};
  }
  // The zero to three blocks left after the last full group of four.
  for (; i < n; ++i) out[i] = encrypt(in[i]);
}

// Undoes the rounds from kRounds down to 1, restoring B before A in each round (the reverse of
// encryption), and subtracts S[1] and S[0] only at the end.
void Rc5::decryptManyPortable(const block::Words* in, block::Words* out, size_t n) const {
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    uint32_t a[kLanes], b[kLanes];
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) {
      a[j] = in[i + j].second;
      b[j] = in[i + j].first;
    }
    for (int r = kRounds; r >= 1; --r) {
#pragma GCC unroll 4
      for (size_t j = 0; j < kLanes; ++j) {
        b[j] = std::rotr(b[j] - s_[2 * r + 1], static_cast<int>(a[j] & 31)) ^ a[j];
      }
#pragma GCC unroll 4
      for (size_t j = 0; j < kLanes; ++j)
        a[j] = std::rotr(a[j] - s_[2 * r], static_cast<int>(b[j] & 31)) ^ b[j];
    }
#pragma GCC unroll 4
    // Subtracting the first two table words last undoes the additions that encryption made first.
    for (size_t j = 0; j < kLanes; ++j) out[i + j] = {b[j] - s_[1], a[j] - s_[0]};
  }
  for (; i < n; ++i) out[i] = decrypt(in[i]);
}

void portableMany(const Rc5& cipher, const block::Words* in, block::Words* out, size_t n, bool encrypting) {
  if (encrypting) {
    cipher.encryptManyPortable(in, out, n);
  } else {
    cipher.decryptManyPortable(in, out, n);
  }
}

size_t avx2Many(const Rc5& cipher, const block::Words* in, block::Words* out, size_t n, bool encrypting) {
  // The AVX2 kernel handles groups of 32 and then of 8, so it returns n rounded down to a multiple
  // of 8. Example: n = 45 gives 32 + 8 = 40 done, and the portable kernel does the last 5.
  if (n < 8 || !simdAvailable()) return 0;
  return Rc5::cryptManyAvx2(in, out, n, cipher.s_, encrypting);
}

// The AVX2 kernel where the processor has it, the portable one for the rest.
void Rc5::encryptMany(const block::Words* in, block::Words* out, size_t n) const {
  // The portable kernel picks up at the first block the AVX2 kernel left, and gets 0 blocks when
  // AVX2 did them all.
  const size_t done = avx2Many(*this, in, out, n, true);
  encryptManyPortable(in + done, out + done, n - done);
}

void Rc5::decryptMany(const block::Words* in, block::Words* out, size_t n) const {
  const size_t done = avx2Many(*this, in, out, n, false);
  decryptManyPortable(in + done, out + done, n - done);
}

}  // namespace kv
