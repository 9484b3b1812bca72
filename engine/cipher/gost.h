#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/cipher/block_bytes.h"

namespace kv {

// GOST 28147-89 with Korvessan's S-box rows. The four merged substitution
// tables are constant data computed at compile time (rotation included), so
// nothing process-wide is built, kept or cleared; only the key words are
// per call.
class Gost : public block::BigEndianBlock {
 public:
  static constexpr uint32_t kKeyLength = 32;
  // Row r substitutes the r-th nibble from the top of a 32-bit value.
  static constexpr uint8_t kSBoxRows[8][16] = {
      {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
      {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
      {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
      {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
      {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
      {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
      {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
      {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
  };

  Gost() = default;
  ~Gost();
  Gost(const Gost&) = delete;
  Gost& operator=(const Gost&) = delete;

  // Reads min(length, 32) bytes; missing key bytes count as zero.
  void SetKey(const uint8_t* key, uint32_t length);
  void EncryptBlock(const uint8_t in[8], uint8_t out[8]) const;
  void DecryptBlock(const uint8_t in[8], uint8_t out[8]) const;

  // The round function f(x): substitution, then rotation left by 11.
  static uint32_t roundFunction(uint32_t x);

  // Encrypts (n1, n2); the result block is n2' || n1', returned as
  // first = n2', second = n1'.
  [[gnu::always_inline]] KV_ROUND_CODE void encryptWords(uint32_t& n1, uint32_t& n2) const {
#pragma GCC unroll 3
    for (int pass = 0; pass < 3; ++pass) forwardKeys(n1, n2);
    backwardKeys(n1, n2);
    std::swap(n1, n2);
  }
  [[gnu::always_inline]] KV_ROUND_CODE void decryptWords(uint32_t& n1, uint32_t& n2) const {
    forwardKeys(n1, n2);
#pragma GCC unroll 3
    for (int pass = 0; pass < 3; ++pass) backwardKeys(n1, n2);
    std::swap(n1, n2);
  }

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

  // The kernels one at a time (engine/cipher/many_kernels.h).
  friend void portableMany(const Gost&, const block::Words*, block::Words*, size_t, bool);
  friend size_t avx2Many(const Gost&, const block::Words*, block::Words*, size_t, bool);

 private:
  // The 32 key indices in round order, for either direction.
  using Schedule = std::array<uint8_t, 32>;
  static const Schedule kEncryptSchedule;
  static const Schedule kDecryptSchedule;

  // The AVX2 kernel where the processor has it, the portable one for the rest.
  void cryptMany(const block::Words* in, block::Words* out, size_t n, bool encrypting) const;
  void cryptManyPortable(const block::Words* in, block::Words* out, size_t n, bool encrypting) const;
  // Runs whole groups of 8 blocks with AVX2 and returns how many blocks it
  // did (n rounded down to a multiple of 8); the caller does the rest.
  static size_t cryptManyAvx2(const block::Words* in, block::Words* out, size_t n, const uint32_t* key,
                              const uint8_t* order);

  static const std::array<std::array<uint32_t, 256>, 4> kTables;

  KV_ROUND_CODE static uint32_t f(uint32_t x) {
    return kTables[0][x & 0xFF] ^ kTables[1][(x >> 8) & 0xFF] ^ kTables[2][(x >> 16) & 0xFF] ^
           kTables[3][x >> 24];
  }
  // One round on the serial path: target ^ f(x). Byte 2 of x takes two
  // steps to extract (shift, then mask), the others one, so its table word
  // is added last; the other three and the target are paired meanwhile.
  // The indexes come from a 64-bit copy of x, so that the byte from bits
  // 8-15 needs no second move to zero-extend it for the address.
  KV_ROUND_CODE static uint32_t roundOf(uint32_t target, uint64_t x) {
    const uint32_t early = block::opaque(kTables[0][x & 0xFF] ^ kTables[1][(x >> 8) & 0xFF]) ^
                           block::opaque(target ^ kTables[3][x >> 24]);
    return block::opaque(early) ^ kTables[2][(x >> 16) & 0xFF];
  }
  // Eight rounds with K0..K7, then eight with K7..K0; rounds alternate
  // between updating n2 (even) and n1 (odd).
  [[gnu::always_inline]] KV_ROUND_CODE void forwardKeys(uint32_t& n1, uint32_t& n2) const {
#pragma GCC unroll 4
    for (int i = 0; i < 8; i += 2) {
      n2 = roundOf(n2, uint32_t{n1 + k_[i]});
      n1 = roundOf(n1, uint32_t{n2 + k_[i + 1]});
    }
  }
  [[gnu::always_inline]] KV_ROUND_CODE void backwardKeys(uint32_t& n1, uint32_t& n2) const {
#pragma GCC unroll 4
    for (int i = 7; i > 0; i -= 2) {
      n2 = roundOf(n2, uint32_t{n1 + k_[i]});
      n1 = roundOf(n1, uint32_t{n2 + k_[i - 1]});
    }
  }

  uint32_t k_[8] = {};
};

}  // namespace kv
