/*
 * RC5 key schedule and block wrappers. s_ is the only key state, and the destructor zeroes it.
 */
#include "engine/cipher/rc5.h"

#include "platform/secure_zero.h"

namespace kv {

Rc5::~Rc5() { secureZeroObject(s_); }

void Rc5::SetKey(const uint8_t* key, uint32_t length) {
  constexpr uint32_t kP32 = 0xB7E15163, kQ32 = 0x9E3779B9;
  uint8_t bytes[16] = {};
  for (uint32_t i = 0; i < length && i < kKeyLength; ++i) bytes[i] = key[i];
  uint32_t l[4];
  // Four little-endian words are read from the zero-padded key.
  for (int i = 0; i < 4; ++i) l[i] = block::readLE32(bytes + 4 * i);
  s_[0] = kP32;
  for (int i = 1; i < kTableWords; ++i) s_[i] = s_[i - 1] + kQ32;
  uint32_t a = 0, b = 0;
  // Three sweeps over the 26-word table make 78 steps, while j cycles through the four key words.
  // Each step feeds a and b into the next rotation.
  for (int k = 0, i = 0, j = 0; k < 3 * kTableWords; ++k) {
    a = s_[i] = std::rotl(s_[i] + a + b, 3);
    b = l[j] = std::rotl(l[j] + a + b, static_cast<int>((a + b) & 31));
    i = (i + 1) % kTableWords;
    j = (j + 1) % 4;
  }
  secureZeroObject(bytes);
  secureZeroObject(l);
  secureZeroObject(a);
  secureZeroObject(b);
}

void Rc5::EncryptBlock(const uint8_t in[8], uint8_t out[8]) const { store(out, encrypt(load(in))); }

void Rc5::DecryptBlock(const uint8_t in[8], uint8_t out[8]) const { store(out, decrypt(load(in))); }

}  // namespace kv
