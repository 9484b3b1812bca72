/*
 * Bulk CAST-128. Full groups of four blocks pass through the rounds together, and the tail of up
 * to three blocks uses the one-block encrypt or decrypt. Every bulk round goes through round1,
 * round2 and round3, and so through the non-serial lookup.
 */
#include "engine/cipher/cast128.h"

namespace kv {

namespace {

// Each round waits on four S-box loads of the one before; blocks taken four
// at a time keep the loads of the others in flight meanwhile.
constexpr size_t kLanes = 4;
using Lanes = uint32_t[kLanes];

}  // namespace

void Cast128::encryptMany(const block::Words* in, block::Words* out, size_t n) const {
  // Each lambda applies one round of its type to all four lanes. Target and source swap at every
  // call, as l and r alternate in the Feistel structure.
  const auto r1 = [this](Lanes& target, const Lanes& source, int k) {
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) round1(target[j], source[j], k);
  };
  const auto r2 = [this](Lanes& target, const Lanes& source, int k) {
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) round2(target[j], source[j], k);
  };
  const auto r3 = [this](Lanes& target, const Lanes& source, int k) {
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) round3(target[j], source[j], k);
  };
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    Lanes l, r;
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) {
      l[j] = in[i + j].first;
      r[j] = in[i + j].second;
    }
    // The round type follows (i mod 3) + 1 for round index i, matching the one-block encrypt; the
    // 12-round form stops after round 11.
    r1(l, r, 0);
    r2(r, l, 1);
    r3(l, r, 2);
    r1(r, l, 3);
    r2(l, r, 4);
    r3(r, l, 5);
    r1(l, r, 6);
    r2(r, l, 7);
    r3(l, r, 8);
    r1(r, l, 9);
    r2(l, r, 10);
    r3(r, l, 11);
    if (rounds_ > 12) {
      r1(l, r, 12);
      r2(r, l, 13);
      r3(l, r, 14);
      r1(r, l, 15);
    }
#pragma GCC unroll 4
    // The halves leave swapped, as {r, l}, just as in the one-block path.
    for (size_t j = 0; j < kLanes; ++j) out[i + j] = {r[j], l[j]};
  }
  for (; i < n; ++i) out[i] = encrypt(in[i]);
}

void Cast128::decryptMany(const block::Words* in, block::Words* out, size_t n) const {
  const auto r1 = [this](Lanes& target, const Lanes& source, int k) {
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) round1(target[j], source[j], k);
  };
  const auto r2 = [this](Lanes& target, const Lanes& source, int k) {
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) round2(target[j], source[j], k);
  };
  const auto r3 = [this](Lanes& target, const Lanes& source, int k) {
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) round3(target[j], source[j], k);
  };
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    Lanes l, r;
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) {
      l[j] = in[i + j].first;
      r[j] = in[i + j].second;
    }
    // Decryption applies the same types with round indexes in reverse, and begins at 15 only when
    // 16 rounds are in use.
    if (rounds_ > 12) {
      r1(l, r, 15);
      r3(r, l, 14);
      r2(l, r, 13);
      r1(r, l, 12);
    }
    r3(l, r, 11);
    r2(r, l, 10);
    r1(l, r, 9);
    r3(r, l, 8);
    r2(l, r, 7);
    r1(r, l, 6);
    r3(l, r, 5);
    r2(r, l, 4);
    r1(l, r, 3);
    r3(r, l, 2);
    r2(l, r, 1);
    r1(r, l, 0);
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) out[i + j] = {r[j], l[j]};
  }
  for (; i < n; ++i) out[i] = decrypt(in[i]);
}

}  // namespace kv
