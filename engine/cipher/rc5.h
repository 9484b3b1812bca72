#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/cipher/block_bytes.h"

namespace kv {

// RC5-32/12/16: 32-bit words, 12 rounds, a 16-byte key; blocks are read
// least-significant byte first. The expanded key table is per instance.
class Rc5 : public block::LittleEndianBlock {
 public:
  static constexpr uint32_t kKeyLength = 16;  // bytes the cipher consumes
  static constexpr int kRounds = 12;
  static constexpr int kTableWords = 2 * kRounds + 2;

  Rc5() = default;
  ~Rc5();
  Rc5(const Rc5&) = delete;
  Rc5& operator=(const Rc5&) = delete;

  // Reads min(length, 16) bytes; missing key bytes count as zero.
  void SetKey(const uint8_t* key, uint32_t length);
  void EncryptBlock(const uint8_t in[8], uint8_t out[8]) const;
  void DecryptBlock(const uint8_t in[8], uint8_t out[8]) const;

  // A is bytes 0-3 (the `second` word), B bytes 4-7 (`first`).
  KV_ROUND_CODE block::Words encrypt(block::Words w) const {
    uint32_t a = w.second + s_[0];
    uint32_t b = w.first + s_[1];
    for (int r = 1; r <= kRounds; ++r) {
      a = std::rotl(a ^ b, static_cast<int>(b & 31)) + s_[2 * r];
      b = std::rotl(b ^ a, static_cast<int>(a & 31)) + s_[2 * r + 1];
    }
    return {b, a};
  }
  KV_ROUND_CODE block::Words decrypt(block::Words w) const {
    uint32_t a = w.second, b = w.first;
    for (int r = kRounds; r >= 1; --r) {
      b = std::rotr(b - s_[2 * r + 1], static_cast<int>(a & 31)) ^ a;
      a = std::rotr(a - s_[2 * r], static_cast<int>(b & 31)) ^ b;
    }
    b -= s_[1];
    a -= s_[0];
    return {b, a};
  }

  // out[i] = encrypt(in[i]) for i < n; `in` and `out` may be the same array (in place).
  void encryptMany(const block::Words* in, block::Words* out, size_t n) const;
  // out[i] = decrypt(in[i]).
  void decryptMany(const block::Words* in, block::Words* out, size_t n) const;

  // The kernels one at a time (engine/cipher/many_kernels.h).
  friend void portableMany(const Rc5&, const block::Words*, block::Words*, size_t, bool);
  friend size_t avx2Many(const Rc5&, const block::Words*, block::Words*, size_t, bool);

 private:
  void encryptManyPortable(const block::Words* in, block::Words* out, size_t n) const;
  void decryptManyPortable(const block::Words* in, block::Words* out, size_t n) const;
  // Runs whole groups of 8 blocks with AVX2 and returns how many blocks it
  // did (n rounded down to a multiple of 8); the caller does the rest.
  static size_t cryptManyAvx2(const block::Words* in, block::Words* out, size_t n, const uint32_t* table,
                              bool encrypting);

  uint32_t s_[kTableWords] = {};
};

}  // namespace kv
