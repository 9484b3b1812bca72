#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/cipher/block_bytes.h"

namespace kv {

// IDEA: 64-bit blocks, a 128-bit key, eight rounds and an output
// transformation over 52 16-bit subkeys. The encryption subkeys come from
// SetKey; ECB and CBC decryption also need the inverted subkeys
// (prepareDecryption), while CFB and OFB only ever encrypt.
class Idea : public block::BigEndianBlock {
 public:
  static constexpr uint32_t kKeyLength = 16;
  static constexpr int kSubkeys = 52;

  Idea() = default;
  ~Idea();
  Idea(const Idea&) = delete;
  Idea& operator=(const Idea&) = delete;

  // Reads min(length, 16) bytes; missing key bytes count as zero.
  void SetKey(const uint8_t* key, uint32_t length);
  // Derives the decryption subkeys from the encryption subkeys.
  void prepareDecryption();
  static void InvertKey(const uint32_t encryption[kSubkeys], uint32_t decryption[kSubkeys]);

  void EncryptBlock(const uint8_t in[8], uint8_t out[8]) const;
  void DecryptBlock(const uint8_t in[8], uint8_t out[8]) const;
  [[gnu::always_inline]] block::Words encrypt(block::Words w) const { return cryptOne(w, encryptionKeys_); }
  [[gnu::always_inline]] block::Words decrypt(block::Words w) const { return cryptOne(w, decryptionKeys_); }
  const uint32_t* encryptionKeys() const { return encryptionKeys_; }

  // out[i] = encrypt(in[i]) for i < n; `in` and `out` may be the same array (in place).
  void encryptMany(const block::Words* in, block::Words* out, size_t n) const;
  // out[i] = decrypt(in[i]); needs prepareDecryption() first, as decrypt() does.
  void decryptMany(const block::Words* in, block::Words* out, size_t n) const;

  // Multiplication modulo 65537 where the word 0 stands for 65536.
  static uint32_t mul(uint32_t a, uint32_t b) {
    if (a == 0) return (1 - b) & 0xFFFF;
    if (b == 0) return (1 - a) & 0xFFFF;
    uint32_t p = a * b;
    uint32_t lo = p & 0xFFFF, hi = p >> 16;
    return (lo - hi + (lo < hi ? 1 : 0)) & 0xFFFF;
  }
  static uint32_t multiplicativeInverse(uint32_t a);

  // The kernels one at a time (engine/cipher/many_kernels.h).
  friend void portableMany(const Idea&, const block::Words*, block::Words*, size_t, bool);
  friend size_t avx2Many(const Idea&, const block::Words*, block::Words*, size_t, bool);

 private:
  // The AVX2 kernel where the processor has it, the portable one for the rest.
  static void cryptMany(const block::Words* in, block::Words* out, size_t n, const uint32_t* z);
  static void cryptManyPortable(const block::Words* in, block::Words* out, size_t n, const uint32_t* z);
  // Runs whole groups of 16 blocks with AVX2 and returns how many blocks it
  // did (n rounded down to a multiple of 16); the caller does the rest.
  static size_t cryptManyAvx2(const block::Words* in, block::Words* out, size_t n, const uint32_t* z);

  [[gnu::always_inline]] KV_ROUND_CODE static block::Words crypt(block::Words w, const uint32_t* z) {
    uint32_t x1 = w.first >> 16, x2 = w.first & 0xFFFF;
    uint32_t x3 = w.second >> 16, x4 = w.second & 0xFFFF;
    for (int r = 0; r < 8; ++r, z += 6) {
      uint32_t a = mul(x1, z[0]);
      uint32_t b = (x2 + z[1]) & 0xFFFF;
      uint32_t c = (x3 + z[2]) & 0xFFFF;
      uint32_t d = mul(x4, z[3]);
      uint32_t t1 = mul(a ^ c, z[4]);
      uint32_t t2 = mul(((b ^ d) + t1) & 0xFFFF, z[5]);
      uint32_t t3 = (t1 + t2) & 0xFFFF;
      x1 = a ^ t2;
      x2 = c ^ t2;
      x3 = b ^ t3;
      x4 = d ^ t3;
    }
    const uint32_t y1 = mul(x1, z[0]), y2 = (x3 + z[1]) & 0xFFFF;
    const uint32_t y3 = (x2 + z[2]) & 0xFFFF, y4 = mul(x4, z[3]);
    return {y1 << 16 | y2, y3 << 16 | y4};
  }

  // The one-block path, whose rounds are a chain of three multiplications
  // each. Its 16-bit words are kept "loose": only bits 0-15 count, so the
  // masks after additions are left out, and the multiplication is the
  // processor's 16-bit one, which reads only those bits and returns the
  // product's halves in two registers (no masking or shifting to split it).
#if defined(__x86_64__)
  [[gnu::always_inline]] KV_ROUND_CODE static uint32_t mulLoose(uint32_t a, uint32_t b) {
    if ((a & 0xFFFF) == 0) return 1 - b;
    if (b == 0) return 1 - a;
    uint32_t high;
    // lo - hi, plus 1 when that borrowed: the product modulo 65537.
    asm("mulw %w[b]\n\tsubw %%dx, %%ax\n\tadcw $0, %%ax" : "+a"(a), "=&d"(high) : [b] "r"(b) : "cc");
    return a;
  }
  [[gnu::always_inline]] KV_ROUND_CODE static block::Words cryptOne(block::Words w, const uint32_t* z) {
    uint32_t x1 = w.first >> 16, x2 = w.first, x3 = w.second >> 16, x4 = w.second;
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r, z += 6) {
      const uint32_t a = mulLoose(x1, z[0]);
      const uint32_t b = x2 + z[1];
      const uint32_t c = x3 + z[2];
      const uint32_t d = mulLoose(x4, z[3]);
      const uint32_t t1 = mulLoose(a ^ c, z[4]);
      const uint32_t t2 = mulLoose((b ^ d) + t1, z[5]);
      const uint32_t t3 = t1 + t2;
      x1 = a ^ t2;
      x2 = c ^ t2;
      x3 = b ^ t3;
      x4 = d ^ t3;
    }
    const uint32_t y1 = mulLoose(x1, z[0]), y2 = x3 + z[1];
    const uint32_t y3 = x2 + z[2], y4 = mulLoose(x4, z[3]);
    return {y1 << 16 | (y2 & 0xFFFF), y3 << 16 | (y4 & 0xFFFF)};
  }
#else
  static block::Words cryptOne(block::Words w, const uint32_t* z) { return crypt(w, z); }
#endif

  uint32_t encryptionKeys_[kSubkeys] = {};
  uint32_t decryptionKeys_[kSubkeys] = {};
};

}  // namespace kv
