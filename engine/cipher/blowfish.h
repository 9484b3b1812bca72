#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/cipher/block_bytes.h"

namespace kv {

// Blowfish: 64-bit blocks, 16 rounds, keys of 1..56 bytes. Each instance
// holds its own keyed P-array and S-boxes, started from the published
// initial values by SetKey; nothing is shared between calls or threads, so
// there is no process-wide state to restore after a transform.
class Blowfish : public block::BigEndianBlock {
 public:
  static constexpr uint32_t kMaxKeyLength = 56;
  static const uint32_t kInitialP[18];
  static const uint32_t kInitialS[4][256];

  Blowfish() = default;
  ~Blowfish();
  Blowfish(const Blowfish&) = delete;
  Blowfish& operator=(const Blowfish&) = delete;

  // The key length is taken as a 16-bit count. Lengths above 56 use the
  // first 56 bytes; a zero length counts as a single zero byte.
  void SetKey(const uint8_t* key, uint32_t length);
  void EncryptBlock(const uint8_t in[8], uint8_t out[8]) const;
  void DecryptBlock(const uint8_t in[8], uint8_t out[8]) const;

  [[gnu::always_inline]] block::Words encrypt(block::Words w) const {
    encryptWords(w.first, w.second);
    return w;
  }
  [[gnu::always_inline]] block::Words decrypt(block::Words w) const {
    decryptWords(w.first, w.second);
    return w;
  }

  // out[i] = encrypt(in[i]) for i < n; `in` and `out` may be the same array (in place).
  void encryptMany(const block::Words* in, block::Words* out, size_t n) const;
  // out[i] = decrypt(in[i]).
  void decryptMany(const block::Words* in, block::Words* out, size_t n) const;

  // The subkey XORs are folded in beside the round function, off the
  // serial chain from one round to the next.
  [[gnu::always_inline]] KV_ROUND_CODE void encryptWords(uint32_t& left, uint32_t& right) const {
    const Boxes boxes = serialBoxes();
    uint32_t l = left ^ p_[0], r = right;
#pragma GCC unroll 8
    for (int i = 1; i < 17; i += 2) {
      r = block::opaque(r ^ p_[i]) ^ fSerial(boxes, l);
      l = block::opaque(l ^ p_[i + 1]) ^ fSerial(boxes, r);
    }
    left = r ^ p_[17];
    right = l;
  }
  KV_ROUND_CODE void decryptWords(uint32_t& left, uint32_t& right) const {
    uint32_t l = left ^ p_[17], r = right;
    for (int i = 16; i > 0; i -= 2) {
      r = block::opaque(r ^ p_[i]) ^ f(l);
      l = block::opaque(l ^ p_[i - 1]) ^ f(r);
    }
    left = r ^ p_[0];
    right = l;
  }

 private:
  // x is taken as 64 bits so that the byte from bits 8-15 needs no second
  // move to zero-extend it for the address.
  KV_ROUND_CODE uint32_t f(uint64_t x) const {
    return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
  }

  // The one-block encryption's round function, shortest from x to the
  // loaded words: each byte is taken already times four by a shift and an
  // AND, and read from its S-box's own base register with an unscaled
  // index and no displacement, the quickest address form on current cores
  // (byte 2 otherwise takes a shift, a byte move and a scaled load).
  struct Boxes {
    const uint8_t* s[4];
  };
  Boxes serialBoxes() const {
    Boxes b;
    for (int k = 0; k < 4; ++k) {
      b.s[k] = reinterpret_cast<const uint8_t*>(s_[k]);
      asm("" : "+r"(b.s[k]));
    }
    return b;
  }
  [[gnu::always_inline]] static uint32_t boxWord(const uint8_t* box, uint64_t offset) {
    asm("" : "+r"(offset));  // keeps the offset from being folded back into a scaled index
    uint32_t v;
    std::memcpy(&v, box + offset, 4);
    return v;
  }
  [[gnu::always_inline]] KV_ROUND_CODE static uint32_t fSerial(const Boxes& b, uint64_t x) {
    return ((boxWord(b.s[0], (x >> 22) & 0x3FC) + boxWord(b.s[1], (x >> 14) & 0x3FC)) ^
            boxWord(b.s[2], (x >> 6) & 0x3FC)) +
           boxWord(b.s[3], (x << 2) & 0x3FC);
  }

  uint32_t p_[18];
  uint32_t s_[4][256];
};

}  // namespace kv
