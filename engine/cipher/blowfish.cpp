/*
 * Keys and runs the one-block Blowfish path. SetKey starts from the initial tables and XORs the
 * key cyclically into P. It then overwrites P and then each S-box, in order, with a chain of
 * encryptions of a zero block, so every step uses the words already replaced. The block methods
 * wrap encrypt and decrypt in big-endian loads and stores.
 */
#include "engine/cipher/blowfish.h"

#include <cstring>

#include "platform/secure_zero.h"

namespace kv {

Blowfish::~Blowfish() {
  secureZeroObject(p_);
  secureZeroObject(s_);
}

void Blowfish::SetKey(const uint8_t* key, uint32_t length) {
  static const uint8_t kZeroByte = 0;
  uint32_t len = length & 0xFFFF;
  if (len > kMaxKeyLength) len = kMaxKeyLength;
  // Replacing an empty key keeps len nonzero, so the j % len below is defined.
  if (len == 0) {
    key = &kZeroByte;
    len = 1;
  }
  std::memcpy(p_, kInitialP, sizeof p_);
  std::memcpy(s_, kInitialS, sizeof s_);

  uint32_t j = 0;
  for (uint32_t& word : p_) {
    uint32_t k = 0;
    for (int b = 0; b < 4; ++b) {
      k = (k << 8) | key[j];
      j = (j + 1) % len;
    }
    word ^= k;
  }

  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    encryptWords(l, r);
    p_[i] = l;
    p_[i + 1] = r;
  }
  for (auto& box : s_) {
    for (int i = 0; i < 256; i += 2) {
      encryptWords(l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

void Blowfish::EncryptBlock(const uint8_t in[8], uint8_t out[8]) const { store(out, encrypt(load(in))); }

void Blowfish::DecryptBlock(const uint8_t in[8], uint8_t out[8]) const { store(out, decrypt(load(in))); }

}  // namespace kv
