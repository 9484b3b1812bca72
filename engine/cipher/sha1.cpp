#include "engine/cipher/sha1.h"

#include <bit>
#include <cstring>

#include "engine/cipher/block_bytes.h"
#include "platform/secure_zero.h"

namespace kv {

BlockHash::BlockHash() : data_(new uint8_t[kBlockSize]), state_(new uint32_t[5]) {}

BlockHash::~BlockHash() {
  secureZero(data_, kBlockSize);
  secureZero(state_, 5 * sizeof(uint32_t));
  secureZeroObject(countLo_);
  secureZeroObject(countHi_);
  delete[] data_;
  delete[] state_;
}

void BlockHash::Update(const uint8_t* input, uint32_t length) {
  const uint32_t pos = (countLo_ >> 3) & (kBlockSize - 1);
  const uint32_t oldLo = countLo_;
  countLo_ += length << 3;
  if (countLo_ < oldLo) ++countHi_;
  countHi_ += length >> 29;

  if (pos != 0) {
    if (pos + length < kBlockSize) {
      std::memcpy(data_ + pos, input, length);
      return;
    }
    const uint32_t fill = kBlockSize - pos;
    std::memcpy(data_ + pos, input, fill);
    Transform(data_);
    input += fill;
    length -= fill;
  }
  while (length >= kBlockSize) {
    Transform(input);
    input += kBlockSize;
    length -= kBlockSize;
  }
  if (length != 0) std::memcpy(data_, input, length);
}

Sha1Digest::Sha1Digest() { Init(); }

void Sha1Digest::Init() {
  state_[0] = 0x67452301;
  state_[1] = 0xEFCDAB89;
  state_[2] = 0x98BADCFE;
  state_[3] = 0x10325476;
  state_[4] = 0xC3D2E1F0;
  countLo_ = 0;
  countHi_ = 0;
}

namespace {

inline uint32_t f1(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
inline uint32_t f2(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t f3(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (d & (b | c)); }

}  // namespace

void Sha1Digest::Transform(const uint8_t* block) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = block::readBE32(block + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];

  // The schedule is kept as a rolling window of 16 words.
  auto expand = [&w](int i) {
    const uint32_t v = std::rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
    w[i & 15] = v;
    return v;
  };
  auto step = [](uint32_t a, uint32_t& b, uint32_t& e, uint32_t f, uint32_t k, uint32_t x) {
    e += std::rotl(a, 5) + f + k + x;
    b = std::rotl(b, 30);
  };
#define KV_SHA1_ROUNDS(F, K, FIRST, WORD)       \
  for (int i = FIRST; i < FIRST + 20; i += 5) { \
    step(a, b, e, F(b, c, d), K, WORD(i));      \
    step(e, a, d, F(a, b, c), K, WORD(i + 1));  \
    step(d, e, c, F(e, a, b), K, WORD(i + 2));  \
    step(c, d, b, F(d, e, a), K, WORD(i + 3));  \
    step(b, c, a, F(c, d, e), K, WORD(i + 4));  \
  }
#define KV_SHA1_DIRECT(i) (i < 16 ? w[i] : expand(i))
  KV_SHA1_ROUNDS(f1, 0x5A827999, 0, KV_SHA1_DIRECT)
  KV_SHA1_ROUNDS(f2, 0x6ED9EBA1, 20, expand)
  KV_SHA1_ROUNDS(f3, 0x8F1BBCDC, 40, expand)
  KV_SHA1_ROUNDS(f2, 0xCA62C1D6, 60, expand)
#undef KV_SHA1_DIRECT
#undef KV_SHA1_ROUNDS

  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  secureZeroObject(w);
}

void Sha1Digest::Final(uint8_t* digest) {
  uint32_t pos = (countLo_ >> 3) & (kBlockSize - 1);
  data_[pos++] = 0x80;
  if (pos > 56) {
    std::memset(data_ + pos, 0, kBlockSize - pos);
    Transform(data_);
    pos = 0;
  }
  std::memset(data_ + pos, 0, 56 - pos);
  const uint32_t words[2] = {countHi_, countLo_};
  for (int i = 0; i < 2; ++i) {
    for (int b = 0; b < 4; ++b) data_[56 + 4 * i + b] = static_cast<uint8_t>(words[i] >> (24 - 8 * b));
  }
  Transform(data_);
  for (int i = 0; i < 5; ++i) {
    for (int b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<uint8_t>(state_[i] >> (24 - 8 * b));
  }
  secureZero(data_, kBlockSize);
  Init();
}

}  // namespace kv
