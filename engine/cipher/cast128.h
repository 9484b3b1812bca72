#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

  // The rounds written out so that a type-1 round hands the next round,
  // of type 2, its keyed input directly: km ^ (x ^ f) is computed as
  // (km ^ x) ^ f, the first part while f is still being looked up.
  [[gnu::always_inline]] KV_ROUND_CODE block::Words encrypt(block::Words w) const {
    uint32_t l = w.first, r = w.second;
    uint32_t keyed;
    type1Then2<true>(l, r, keyed, 0);
    type2<true>(r, keyed, 1);
    l ^= f3<true>(km_[2] - r, 2);
    type1Then2<true>(r, l, keyed, 3);
    type2<true>(l, keyed, 4);
    r ^= f3<true>(km_[5] - l, 5);
    type1Then2<true>(l, r, keyed, 6);
    type2<true>(r, keyed, 7);
    l ^= f3<true>(km_[8] - r, 8);
    type1Then2<true>(r, l, keyed, 9);
    type2<true>(l, keyed, 10);
    r ^= f3<true>(km_[11] - l, 11);
    if (rounds_ > 12) {
      type1Then2<true>(l, r, keyed, 12);
      type2<true>(r, keyed, 13);
      l ^= f3<true>(km_[14] - r, 14);
      r ^= f1<true>(km_[15] + l, 15);
    }
    return {r, l};
  }

  [[gnu::always_inline]] KV_ROUND_CODE block::Words decrypt(block::Words w) const {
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
  // The four S-box words of round i for its keyed input (km + x, km ^ x or
  // km - x), a..d for bytes 3..0 of rotl(keyed, kr).
  struct Words4 {
    uint32_t a, b, c, d;
  };

  // The bulk kernels' lookup: the rotation is done twice, by kr and by
  // kr + 16, so that every index is one byte move away from a rotation
  // (bytes 3 and 2 of rotl(v, kr) are bytes 1 and 0 of rotl(v, kr + 16)).
  // The indexes are taken from 64-bit copies: a byte from bits 8-15 is then
  // one move, with no second one to zero-extend it for the address.
  [[gnu::always_inline]] KV_ROUND_CODE Words4 lookupBulk(uint32_t keyed, int i) const {
    const uint64_t t = std::rotl(keyed, kr_[i]), u = std::rotl(keyed, kr16_[i]);
    return {kSBox[0][(u >> 8) & 0xFF], kSBox[1][u & 0xFF], kSBox[2][(t >> 8) & 0xFF], kSBox[3][t & 0xFF]};
  }

  // The one-block path's lookup, shortest from keyed input to loaded word:
  // one rotation per S-box k, by kr + 8k + 10, leaves that box's byte
  // already times four in bits 2-9, so one AND gives the byte offset,
  // and each box is read from its own base register with an unscaled index
  // and no displacement (the quickest address form on current cores).
  [[gnu::always_inline]] KV_ROUND_CODE Words4 lookupSerial(uint32_t keyed, int i) const {
    return {boxWord(0, keyed, i), boxWord(1, keyed, i), boxWord(2, keyed, i), boxWord(3, keyed, i)};
  }
  [[gnu::always_inline]] KV_ROUND_CODE uint32_t boxWord(int k, uint32_t keyed, int i) const {
    const uint8_t* box = opaqueAddress(reinterpret_cast<const uint8_t*>(kSBox[k]));
    const uint64_t offset = std::rotl(keyed, byteRotation_[k][i]) & 0x3FC;
    uint32_t v;
    std::memcpy(&v, box + offset, 4);
    return v;
  }
  [[gnu::always_inline]] static const uint8_t* opaqueAddress(const uint8_t* p) {
    asm("" : "+r"(p));
    return p;
  }

  template <bool Serial>
  [[gnu::always_inline]] KV_ROUND_CODE Words4 lookup(uint32_t keyed, int i) const {
    if constexpr (Serial) {
      return lookupSerial(keyed, i);
    } else {
      return lookupBulk(keyed, i);
    }
  }

  template <bool Serial>
  [[gnu::always_inline]] KV_ROUND_CODE uint32_t f1(uint32_t keyed, int i) const {
    const Words4 s = lookup<Serial>(keyed, i);
    // ((a ^ b) - c) + d computed as (a ^ b) - (c - d): one step shorter.
    return (s.a ^ s.b) - block::opaque(s.c - s.d);
  }
  template <bool Serial>
  [[gnu::always_inline]] KV_ROUND_CODE uint32_t f3(uint32_t keyed, int i) const {
    const Words4 s = lookup<Serial>(keyed, i);
    return ((s.a + s.b) ^ s.c) - s.d;
  }
  // Round i of type 1 into `target`, and the keyed input of round i + 1
  // (type 2, whose source is that target).
  template <bool Serial>
  [[gnu::always_inline]] KV_ROUND_CODE void type1Then2(uint32_t& target, uint32_t source, uint32_t& keyed,
                                                       int i) const {
    const uint32_t f = f1<Serial>(km_[i] + source, i);
    keyed = block::opaque(km_[i + 1] ^ target) ^ f;
    target ^= f;
  }
  // Round i of type 2 from its keyed input: target ^ d is taken while the
  // sum of the other three is formed.
  template <bool Serial>
  [[gnu::always_inline]] KV_ROUND_CODE void type2(uint32_t& target, uint32_t keyed, int i) const {
    const Words4 s = lookup<Serial>(keyed, i);
    target = block::opaque(target ^ s.d) ^ ((s.a - s.b) + s.c);
  }

  // One round: target ^= f(source) with the round's type and subkeys.
  [[gnu::always_inline]] KV_ROUND_CODE void round1(uint32_t& target, uint32_t source, int i) const {
    target ^= f1<false>(km_[i] + source, i);
  }
  [[gnu::always_inline]] KV_ROUND_CODE void round2(uint32_t& target, uint32_t source, int i) const {
    type2<false>(target, km_[i] ^ source, i);
  }
  [[gnu::always_inline]] KV_ROUND_CODE void round3(uint32_t& target, uint32_t source, int i) const {
    target ^= f3<false>(km_[i] - source, i);
  }

  uint32_t km_[16] = {};
  int kr_[16] = {};
  int kr16_[16] = {};  // (kr + 16) mod 32
  // (kr + 8k + 10) mod 32: rotl(v, kr) rotated on so that its byte 3 - k
  // lands in bits 2-9.
  int byteRotation_[4][16] = {};
  int rounds_ = 16;
};

}  // namespace kv
