#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv {

class ChunkWriter;
class ModeStream;

// Bytes that arrive in pieces of any size (a compressor's output), encrypted
// block by block as they come and handed to a writer: whole buffers of the
// writer's chunk size, then, at close(), the rest with its last partial
// block zero-padded. The stream must make no progress points: the caller
// tells the progress of what it feeds in.
class EncryptingSink {
 public:
  // No more than `limit` bytes are taken: past it put() fails and
  // tooLong() says so. `padsOutput`: the output keeps the whole last
  // block (else it is cut to the input's length).
  EncryptingSink(ModeStream& stream, ChunkWriter& writer, bool padsOutput, uint64_t limit);
  ~EncryptingSink();  // clears the plaintext it held
  EncryptingSink(const EncryptingSink&) = delete;
  EncryptingSink& operator=(const EncryptingSink&) = delete;

  // False when a write failed or the bytes passed the limit.
  bool put(const uint8_t* data, size_t size);
  // Encrypts and hands over the rest; false when a write failed.
  bool close();
  uint64_t length() const { return length_; }  // bytes taken
  bool tooLong() const { return tooLong_; }

 private:
  bool flush();

  ModeStream& stream_;
  ChunkWriter& writer_;
  const bool padsOutput_;
  const uint64_t limit_;
  std::vector<uint8_t> pending_;  // plaintext not yet encrypted, 8 spare bytes for the pad
  uint32_t filled_ = 0;
  uint64_t length_ = 0;
  bool tooLong_ = false;
};

}  // namespace kv
