/*
 * Recomputes the GOST block cipher step by step from a local copy of the substitution rows, so its
 * output can be compared with the table-driven cipher. slowGostF substitutes each nibble and
 * rotates; encrypt and decrypt load key and block as big-endian 32-bit words, run 32 rounds of it
 * and differ only in round-key order.
 */
#include "support/slow_gost.h"

#include <bit>

namespace kv::test {

namespace {

// Korvessan's GOST S-box rows, kept here apart from the cipher's own table
// so that a change to that table shows as a mismatch. Row r substitutes the
// r-th nibble from the top of a 32-bit value.
constexpr uint8_t kSBoxRows[8][16] = {
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
};

}  // namespace

uint32_t slowGostF(uint32_t x) {
  uint32_t y = 0;
  for (int row = 0; row < 8; ++row) {
    // Row 0 takes the top nibble (shift 28) and row 7 the bottom (shift 0); each substituted
    // nibble returns to its own position before the 11-bit left rotation.
    const int shift = 28 - 4 * row;
    y |= static_cast<uint32_t>(kSBoxRows[row][(x >> shift) & 15]) << shift;
  }
  return std::rotl(y, 11);
}

Bytes slowGostEncrypt(const Bytes& key, const Bytes& plain) {
  uint32_t k[8] = {};
  // Key bytes fill the eight words big-endian; a key shorter than 32 bytes leaves the rest zero
  // and longer keys are cut at 32. The block must hold at least eight bytes.
  for (size_t i = 0; i < 32 && i < key.size(); ++i) k[i / 4] |= uint32_t{key[i]} << (24 - 8 * (i % 4));
  uint32_t n1 = 0, n2 = 0;
  for (int i = 0; i < 4; ++i) {
    n1 = n1 << 8 | plain[i];
    n2 = n2 << 8 | plain[4 + i];
  }
  for (int j = 0; j < 32; ++j) {
    // Key order k0..k7 three times, then k7..k0; the addition wraps modulo 2^32.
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

Bytes slowGostDecrypt(const Bytes& key, const Bytes& cipher) {
  uint32_t k[8] = {};
  for (size_t i = 0; i < 32 && i < key.size(); ++i) k[i / 4] |= uint32_t{key[i]} << (24 - 8 * (i % 4));
  uint32_t n1 = 0, n2 = 0;
  for (int i = 0; i < 4; ++i) {
    n1 = n1 << 8 | cipher[i];
    n2 = n2 << 8 | cipher[4 + i];
  }
  for (int j = 0; j < 32; ++j) {
    // The reverse of the encryption order: k0..k7 once, then k7..k0 three times; for j = 9, 7 - (9
    // - 8) % 8 = 6 picks k6.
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
