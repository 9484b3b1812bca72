#include "support/slow_gost.h"

#include <bit>

#include "engine/cipher/gost.h"

namespace kv::test {

uint32_t slowGostF(uint32_t x) {
  uint32_t y = 0;
  for (int row = 0; row < 8; ++row) {
    const int shift = 28 - 4 * row;
    y |= static_cast<uint32_t>(Gost::kSBoxRows[row][(x >> shift) & 15]) << shift;
  }
  return std::rotl(y, 11);
}

Bytes slowGostEncrypt(const Bytes& key, const Bytes& plain) {
  uint32_t k[8] = {};
  for (size_t i = 0; i < 32 && i < key.size(); ++i) k[i / 4] |= uint32_t{key[i]} << (24 - 8 * (i % 4));
  uint32_t n1 = 0, n2 = 0;
  for (int i = 0; i < 4; ++i) {
    n1 = n1 << 8 | plain[i];
    n2 = n2 << 8 | plain[4 + i];
  }
  for (int j = 0; j < 32; ++j) {
    const uint32_t roundKey = j < 24 ? k[j % 8] : k[31 - j];
    if (j % 2 == 0) {
      n2 ^= slowGostF(n1 + roundKey);
    } else {
      n1 ^= slowGostF(n2 + roundKey);
    }
  }
  Bytes out(8);
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(n2 >> (24 - 8 * i));
    out[4 + i] = static_cast<uint8_t>(n1 >> (24 - 8 * i));
  }
  return out;
}

}  // namespace kv::test

namespace kv::test {

Bytes slowGostDecrypt(const Bytes& key, const Bytes& cipher) {
  uint32_t k[8] = {};
  for (size_t i = 0; i < 32 && i < key.size(); ++i) k[i / 4] |= uint32_t{key[i]} << (24 - 8 * (i % 4));
  uint32_t n1 = 0, n2 = 0;
  for (int i = 0; i < 4; ++i) {
    n1 = n1 << 8 | cipher[i];
    n2 = n2 << 8 | cipher[4 + i];
  }
  for (int j = 0; j < 32; ++j) {
    const uint32_t roundKey = j < 8 ? k[j] : k[7 - (j - 8) % 8];
    if (j % 2 == 0) {
      n2 ^= slowGostF(n1 + roundKey);
    } else {
      n1 ^= slowGostF(n2 + roundKey);
    }
  }
  Bytes out(8);
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(n2 >> (24 - 8 * i));
    out[4 + i] = static_cast<uint8_t>(n1 >> (24 - 8 * i));
  }
  return out;
}

}  // namespace kv::test
