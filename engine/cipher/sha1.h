#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

// The digest interface: any split of a message into Update calls gives the
// same digest; Final re-initialises, so one object can hash the next message
// at once.
class HashFunction {
 public:
  virtual ~HashFunction() = default;
  virtual void Update(const uint8_t* input, uint32_t length) = 0;
  virtual void Final(uint8_t* digest) = 0;
  virtual uint32_t DigestSize() const = 0;
  void DigestOnce(uint8_t* digest, const uint8_t* input, uint32_t length) {
    Update(input, length);
    Final(digest);
  }
};

// A hash over 64-byte blocks: buffering and the 64-bit bit count, with the
// compression function left to the derived class. Its buffers are cleared
// on destruction, since they hold passphrase and key bytes.
class BlockHash : public virtual HashFunction {
 public:
  BlockHash();
  ~BlockHash() override;
  BlockHash(const BlockHash&) = delete;
  BlockHash& operator=(const BlockHash&) = delete;

  void Update(const uint8_t* input, uint32_t length) override;
  virtual void Init() = 0;
  virtual void Transform(const uint8_t* block) = 0;
  // Consecutive whole blocks at once; the default runs Transform on each.
  virtual void TransformBlocks(const uint8_t* blocks, size_t count);

 protected:
  static constexpr uint32_t kBlockSize = 64;
  uint32_t countLo_ = 0;  // message bits absorbed, low word
  uint32_t countHi_ = 0;  // high word
  uint8_t* data_;         // block buffer, 64 bytes
  uint32_t* state_;       // chaining state, 5 words
};

// SHA-1 (FIPS 180-1).
class Sha1Digest : public BlockHash {
 public:
  static constexpr uint32_t kDigestSize = 20;
  Sha1Digest();
  void Init() override;
  void Transform(const uint8_t* block) override;
  void TransformBlocks(const uint8_t* blocks, size_t count) override;
  void Final(uint8_t* digest) override;
  uint32_t DigestSize() const override { return kDigestSize; }
};

}  // namespace kv
