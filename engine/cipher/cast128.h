#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/cipher/block_bytes.h"

namespace kv {

// CAST-128 (RFC 2144): 64-bit blocks, 12 rounds for keys of up to 10
// bytes, 16 rounds for longer keys. The context is built per transform call.
class Cast128 : public block::BigEndianBlock {
 public:
  static constexpr uint32_t kMaxKeyLength = 16;
  static const uint32_t kSBox[8][256];

  Cast128() = default;
  ~Cast128();
  Cast128(const Cast128&) = delete;
  Cast128& operator=(const Cast128&) = delete;

  // Reads min(length, 16) bytes; the key register is zero-padded to 16.
  void SetKey(const uint8_t* key, uint32_t length);
  void EncryptBlock(const uint8_t in[8], uint8_t out[8]) const;
  void DecryptBlock(const uint8_t in[8], uint8_t out[8]) const;
  int rounds() const { return rounds_; }
  uint32_t maskingKey(int i) const { return km_[i]; }
  uint32_t rotationKey(int i) const { return kr_[i]; }

  KV_ROUND_CODE block::Words encrypt(block::Words w) const {
    uint32_t l = w.first, r = w.second;
    round1(l, r, 0);
    round2(r, l, 1);
    round3(l, r, 2);
    round1(r, l, 3);
    round2(l, r, 4);
    round3(r, l, 5);
    round1(l, r, 6);
    round2(r, l, 7);
    round3(l, r, 8);
    round1(r, l, 9);
    round2(l, r, 10);
    round3(r, l, 11);
    if (rounds_ > 12) {
      round1(l, r, 12);
      round2(r, l, 13);
      round3(l, r, 14);
      round1(r, l, 15);
    }
    return {r, l};
  }

  KV_ROUND_CODE block::Words decrypt(block::Words w) const {
    uint32_t l = w.first, r = w.second;
    if (rounds_ > 12) {
      round1(l, r, 15);
      round3(r, l, 14);
      round2(l, r, 13);
      round1(r, l, 12);
    }
    round3(l, r, 11);
    round2(r, l, 10);
    round1(l, r, 9);
    round3(r, l, 8);
    round2(l, r, 7);
    round1(r, l, 6);
    round3(l, r, 5);
    round2(r, l, 4);
    round1(l, r, 3);
    round3(r, l, 2);
    round2(l, r, 1);
    round1(r, l, 0);
    return {r, l};
  }

  // out[i] = encrypt(in[i]) for i < n; `in` and `out` may be the same array (in place).
  void encryptMany(const block::Words* in, block::Words* out, size_t n) const;
  // out[i] = decrypt(in[i]).
  void decryptMany(const block::Words* in, block::Words* out, size_t n) const;

 private:
  // One round: target ^= f(source) with the round's type and subkeys.
  KV_ROUND_CODE void round1(uint32_t& target, uint32_t source, int i) const {
    uint32_t t = std::rotl(km_[i] + source, kr_[i]);
    // ((a ^ b) - c) + d computed as (a ^ b) - (c - d): one step shorter.
    target ^= (kSBox[0][t >> 24] ^ kSBox[1][(t >> 16) & 0xFF]) -
              block::opaque(kSBox[2][(t >> 8) & 0xFF] - kSBox[3][t & 0xFF]);
  }
  KV_ROUND_CODE void round2(uint32_t& target, uint32_t source, int i) const {
    uint32_t t = std::rotl(km_[i] ^ source, kr_[i]);
    target ^=
        ((kSBox[0][t >> 24] - kSBox[1][(t >> 16) & 0xFF]) + kSBox[2][(t >> 8) & 0xFF]) ^ kSBox[3][t & 0xFF];
  }
  KV_ROUND_CODE void round3(uint32_t& target, uint32_t source, int i) const {
    uint32_t t = std::rotl(km_[i] - source, kr_[i]);
    target ^=
        ((kSBox[0][t >> 24] + kSBox[1][(t >> 16) & 0xFF]) ^ kSBox[2][(t >> 8) & 0xFF]) - kSBox[3][t & 0xFF];
  }

  uint32_t km_[16] = {};
  int kr_[16] = {};
  int rounds_ = 16;
};

}  // namespace kv
