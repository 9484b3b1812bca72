/*
 * Builds the CAST-128 key schedule and runs single blocks. SetKey zero-pads the key to 16 bytes
 * and loads it as four big-endian words. schedule then alternates the x and z registers through
 * S-boxes 5-8 to draw 32 words. The first 16 become masking keys, and the low five bits of the
 * rest become rotation amounts, also stored pre-offset for the two lookup paths.
 */
#include "engine/cipher/cast128.h"

#include "platform/secure_zero.h"

namespace kv {

namespace {

// The RFC 2144 key schedule works on two 16-byte registers; bytes are
// numbered most-significant first inside each 32-bit word.
struct KeyRegister {
  uint32_t w[4];
  // Byte i of the register, where i = 0 is the most significant byte of w[0]; for example, i = 6
  // reads w[1] >> 8.
  uint8_t operator[](int i) const { return static_cast<uint8_t>(w[i >> 2] >> (24 - 8 * (i & 3))); }
};

uint32_t s5(uint8_t i) { return Cast128::kSBox[4][i]; }
uint32_t s6(uint8_t i) { return Cast128::kSBox[5][i]; }
uint32_t s7(uint8_t i) { return Cast128::kSBox[6][i]; }
uint32_t s8(uint8_t i) { return Cast128::kSBox[7][i]; }

// Computes z from x (the first half of one schedule step).
void xToZ(const KeyRegister& x, KeyRegister& z) {
  // Each line reads bytes of z written by the lines above it, so the four lines must stay in this
  // order.
  z.w[0] = x.w[0] ^ s5(x[0xD]) ^ s6(x[0xF]) ^ s7(x[0xC]) ^ s8(x[0xE]) ^ s7(x[0x8]);
  z.w[1] = x.w[2] ^ s5(z[0x0]) ^ s6(z[0x2]) ^ s7(z[0x1]) ^ s8(z[0x3]) ^ s8(x[0xA]);
  z.w[2] = x.w[3] ^ s5(z[0x7]) ^ s6(z[0x6]) ^ s7(z[0x5]) ^ s8(z[0x4]) ^ s5(x[0x9]);
  z.w[3] = x.w[1] ^ s5(z[0xA]) ^ s6(z[0x9]) ^ s7(z[0xB]) ^ s8(z[0x8]) ^ s6(x[0xB]);
}

// Computes x from z (the second half of one schedule step).
void zToX(const KeyRegister& z, KeyRegister& x) {
  x.w[0] = z.w[2] ^ s5(z[0x5]) ^ s6(z[0x7]) ^ s7(z[0x4]) ^ s8(z[0x6]) ^ s7(z[0x0]);
  x.w[1] = z.w[0] ^ s5(x[0x0]) ^ s6(x[0x2]) ^ s7(x[0x1]) ^ s8(x[0x3]) ^ s8(z[0x2]);
  x.w[2] = z.w[1] ^ s5(x[0x7]) ^ s6(x[0x6]) ^ s7(x[0x5]) ^ s8(x[0x4]) ^ s5(z[0x1]);
  x.w[3] = z.w[3] ^ s5(x[0xA]) ^ s6(x[0x9]) ^ s7(x[0xB]) ^ s8(x[0x8]) ^ s6(z[0x3]);
}

// Produces the 32 schedule words K1..K32 into k[0..31].
void schedule(KeyRegister x, uint32_t k[32]) {
  KeyRegister z;
  // Two passes of sixteen: half 0 fills the masking words K1-K16 and half 16 the rotation words
  // K17-K32. The registers carry on from the first pass into the second.
  for (int half = 0; half < 32; half += 16) {
    xToZ(x, z);
    k[half + 0] = s5(z[0x8]) ^ s6(z[0x9]) ^ s7(z[0x7]) ^ s8(z[0x6]) ^ s5(z[0x2]);
    k[half + 1] = s5(z[0xA]) ^ s6(z[0xB]) ^ s7(z[0x5]) ^ s8(z[0x4]) ^ s6(z[0x6]);
    k[half + 2] = s5(z[0xC]) ^ s6(z[0xD]) ^ s7(z[0x3]) ^ s8(z[0x2]) ^ s7(z[0x9]);
    k[half + 3] = s5(z[0xE]) ^ s6(z[0xF]) ^ s7(z[0x1]) ^ s8(z[0x0]) ^ s8(z[0xC]);
    zToX(z, x);
    k[half + 4] = s5(x[0x3]) ^ s6(x[0x2]) ^ s7(x[0xC]) ^ s8(x[0xD]) ^ s5(x[0x8]);
    k[half + 5] = s5(x[0x1]) ^ s6(x[0x0]) ^ s7(x[0xE]) ^ s8(x[0xF]) ^ s6(x[0xD]);
    k[half + 6] = s5(x[0x7]) ^ s6(x[0x6]) ^ s7(x[0x8]) ^ s8(x[0x9]) ^ s7(x[0x3]);
    k[half + 7] = s5(x[0x5]) ^ s6(x[0x4]) ^ s7(x[0xA]) ^ s8(x[0xB]) ^ s8(x[0x7]);
    xToZ(x, z);
    k[half + 8] = s5(z[0x3]) ^ s6(z[0x2]) ^ s7(z[0xC]) ^ s8(z[0xD]) ^ s5(z[0x9]);
    k[half + 9] = s5(z[0x1]) ^ s6(z[0x0]) ^ s7(z[0xE]) ^ s8(z[0xF]) ^ s6(z[0xC]);
    k[half + 10] = s5(z[0x7]) ^ s6(z[0x6]) ^ s7(z[0x8]) ^ s8(z[0x9]) ^ s7(z[0x2]);
    k[half + 11] = s5(z[0x5]) ^ s6(z[0x4]) ^ s7(z[0xA]) ^ s8(z[0xB]) ^ s8(z[0x6]);
    zToX(z, x);
    k[half + 12] = s5(x[0x8]) ^ s6(x[0x9]) ^ s7(x[0x7]) ^ s8(x[0x6]) ^ s5(x[0x3]);
    k[half + 13] = s5(x[0xA]) ^ s6(x[0xB]) ^ s7(x[0x5]) ^ s8(x[0x4]) ^ s6(x[0x7]);
    k[half + 14] = s5(x[0xC]) ^ s6(x[0xD]) ^ s7(x[0x3]) ^ s8(x[0x2]) ^ s7(x[0x8]);
    k[half + 15] = s5(x[0xE]) ^ s6(x[0xF]) ^ s7(x[0x1]) ^ s8(x[0x0]) ^ s8(x[0xD]);
  }
  // x and z are local copies holding key-derived bytes, so they are wiped here.
  secureZeroObject(x);
  secureZeroObject(z);
}

}  // namespace

Cast128::~Cast128() {
  secureZeroObject(km_);
  secureZeroObject(kr_);
  secureZeroObject(kr16_);
  secureZeroObject(byteRotation_);
}

void Cast128::SetKey(const uint8_t* key, uint32_t length) {
  // Only the first 16 bytes of a longer key are read. Keys of 0 to 10 bytes get 12 rounds, so a
  // 10-byte key gives 12 rounds and an 11-byte key gives 16.
  uint32_t len = length < kMaxKeyLength ? length : kMaxKeyLength;
  rounds_ = len <= 10 ? 12 : 16;
  // Zero initialisation makes the unread tail of a short key count as zero bytes.
  uint8_t bytes[16] = {};
  for (uint32_t i = 0; i < len; ++i) bytes[i] = key[i];
  KeyRegister x;
  for (int i = 0; i < 4; ++i) x.w[i] = block::readBE32(bytes + 4 * i);
  uint32_t k[32];
  schedule(x, k);
  for (int i = 0; i < 16; ++i) {
    km_[i] = k[i];
    // Only the low five bits of K17..K32 are kept, giving a rotation of 0..31. For example, k =
    // 0x2F gives kr = 15, kr16 = 31 and, for box 0, byteRotation = 25.
    kr_[i] = static_cast<int>(k[16 + i] & 31);
    kr16_[i] = static_cast<int>((k[16 + i] + 16) & 31);
    for (int box = 0; box < 4; ++box)
      byteRotation_[box][i] = static_cast<int>((k[16 + i] + 8 * box + 10) & 31);
  }
  secureZeroObject(bytes);
  secureZeroObject(x);
  secureZeroObject(k);
}

void Cast128::EncryptBlock(const uint8_t in[8], uint8_t out[8]) const { store(out, encrypt(load(in))); }

void Cast128::DecryptBlock(const uint8_t in[8], uint8_t out[8]) const { store(out, decrypt(load(in))); }

}  // namespace kv
