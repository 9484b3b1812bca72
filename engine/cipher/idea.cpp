/*
 * IDEA key setup: SetKey fills the 52 encryption subkeys and InvertKey derives the decryption
 * subkeys from them. The destructor zeroes both tables. Only prepareDecryption refreshes the
 * decryption table, so it must follow each SetKey before any decryption.
 */
#include "engine/cipher/idea.h"

#include <cstring>

#include "platform/secure_zero.h"

namespace kv {

Idea::~Idea() {
  secureZeroObject(encryptionKeys_);
  secureZeroObject(decryptionKeys_);
}

void Idea::SetKey(const uint8_t* key, uint32_t length) {
  uint8_t bytes[16] = {};
  for (uint32_t i = 0; i < length && i < kKeyLength; ++i) bytes[i] = key[i];
  unsigned __int128 k = 0;
  // The padded key becomes one big-endian 128-bit number. Each pass takes eight 16-bit words from
  // the top (w = 0 is bits 112-127) and then rotates left by 25. Six full passes plus four words
  // of a seventh give the 52 subkeys.
  for (uint8_t byte : bytes) k = (k << 8) | byte;
  for (int i = 0; i < kSubkeys;) {
    for (int w = 0; w < 8 && i < kSubkeys; ++w, ++i) {
      encryptionKeys_[i] = static_cast<uint32_t>(k >> (112 - 16 * w)) & 0xFFFF;
    }
    k = (k << 25) | (k >> 103);
  }
  secureZeroObject(k);
  secureZeroObject(bytes);
}

uint32_t Idea::multiplicativeInverse(uint32_t a) {
  // 0 (standing for 65536) and 1 are their own inverses; otherwise
  // a^(65537-2) mod 65537 by Fermat.
  if (a <= 1) return a;
  // Square and multiply with exponent 65535, where products stay below 65537 squared. For a = 2
  // the result is 32769, since 2 × 32769 = 65538 ≡ 1.
  uint64_t result = 1, base = a, e = 65535;
  while (e != 0) {
    if (e & 1) result = result * base % 65537;
    base = base * base % 65537;
    e >>= 1;
  }
  return static_cast<uint32_t>(result) & 0xFFFF;
}

void Idea::InvertKey(const uint32_t e[kSubkeys], uint32_t d[kSubkeys]) {
  auto neg = [](uint32_t v) { return (0x10000 - v) & 0xFFFF; };
  uint32_t work[kSubkeys];
  // Decryption round 1 undoes the output transformation (no exchange of the
  // additive subkeys); rounds 2..8 undo rounds 8..2 with them exchanged;
  // the output transformation undoes round 1's input keys.
  work[0] = multiplicativeInverse(e[48]);
  work[1] = neg(e[49]);
  work[2] = neg(e[50]);
  work[3] = multiplicativeInverse(e[51]);
  work[4] = e[46];
  work[5] = e[47];
  for (int round = 2; round <= 8; ++round) {
    // Decryption round r takes the first four keys of encryption round 10 - r and the last two of
    // round 9 - r. For example, r = 2 gives g = 42 and the pair e[40], e[41].
    const int g = 6 * (9 - round), base = 6 * (round - 1);
    work[base] = multiplicativeInverse(e[g]);
    work[base + 1] = neg(e[g + 2]);
    work[base + 2] = neg(e[g + 1]);
    work[base + 3] = multiplicativeInverse(e[g + 3]);
    work[base + 4] = e[6 * (8 - round) + 4];
    work[base + 5] = e[6 * (8 - round) + 5];
  }
  work[48] = multiplicativeInverse(e[0]);
  work[49] = neg(e[1]);
  work[50] = neg(e[2]);
  work[51] = multiplicativeInverse(e[3]);
  // The result is built in work and copied at the end, so d may be the same array as e.
  std::memcpy(d, work, sizeof work);
  secureZeroObject(work);
}

void Idea::prepareDecryption() { InvertKey(encryptionKeys_, decryptionKeys_); }

void Idea::EncryptBlock(const uint8_t in[8], uint8_t out[8]) const { store(out, encrypt(load(in))); }

void Idea::DecryptBlock(const uint8_t in[8], uint8_t out[8]) const { store(out, decrypt(load(in))); }

}  // namespace kv
