/*
 * Implements SHA-1 over a byte stream. BlockHash::Update gathers input into 64-byte blocks and
 * keeps the message length in bits as two 32-bit words; the derived class supplies the start state
 * and the compression, and Sha1Digest routes both through sha1Compress. Final pads, appends the
 * bit count, writes the digest and calls Init, so the object is ready for the next message. The
 * destructor zeroes the buffer, state and counts before freeing them.
 */
#include "engine/cipher/sha1.h"

#include <bit>
#include <cstring>

#include "engine/cipher/block_bytes.h"
#include "engine/cipher/sha1_compress.h"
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
  // Bytes already buffered: the bit count divided by 8, modulo 64.
  const uint32_t pos = (countLo_ >> 3) & (kBlockSize - 1);
  const uint32_t oldLo = countLo_;
  // length << 3 drops the top three bits of length, and length >> 29 adds them to the high word. A
  // wrap of the low word carries one into the high word. Example: countLo_ = 0xFFFFFFF8 with
  // length 1 wraps to 0 and adds 1 to countHi_.
  countLo_ += length << 3;
  if (countLo_ < oldLo) ++countHi_;
  countHi_ += length >> 29;

  if (pos != 0) {
    // The comparison is strict, so input that exactly completes the block is compressed right
    // away.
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
  // Whole blocks are compressed straight from the input, without being copied into the buffer.
  if (length >= kBlockSize) {
    const uint32_t whole = length / kBlockSize;
    TransformBlocks(input, whole);
    input += whole * kBlockSize;
    length -= whole * kBlockSize;
  }
  // The leftover is under 64 bytes and starts a new block at offset 0.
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

void BlockHash::TransformBlocks(const uint8_t* blocks, size_t count) {
  for (; count != 0; --count, blocks += kBlockSize) Transform(blocks);
}

void Sha1Digest::Transform(const uint8_t* block) { sha1Compress(state_, block, 1); }

void Sha1Digest::TransformBlocks(const uint8_t* blocks, size_t count) { sha1Compress(state_, blocks, count); }

void Sha1Digest::Final(uint8_t* digest) {
  uint32_t pos = (countLo_ >> 3) & (kBlockSize - 1);
  data_[pos++] = 0x80;
  // The 8 count bytes need offsets 56 to 63. When the 0x80 byte lands past 56, the block is padded
  // out and compressed, and the count goes into a fresh block. Example: 60 buffered bytes give pos
  // 61, which costs one extra block.
  if (pos > 56) {
    std::memset(data_ + pos, 0, kBlockSize - pos);
    Transform(data_);
    pos = 0;
  }
  std::memset(data_ + pos, 0, 56 - pos);
  // The bit count is written big-endian, high word first, into the last 8 bytes of the block.
  const uint32_t words[2] = {countHi_, countLo_};
  for (int i = 0; i < 2; ++i) {
    for (int b = 0; b < 4; ++b) data_[56 + 4 * i + b] = static_cast<uint8_t>(words[i] >> (24 - 8 * b));
  }
  Transform(data_);
  for (int i = 0; i < 5; ++i) {
    for (int b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<uint8_t>(state_[i] >> (24 - 8 * b));
  }
  secureZero(data_, kBlockSize);
  // Resets the state and the counts for the next message.
  Init();
}

}  // namespace kv
