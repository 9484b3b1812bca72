#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

// An owned byte block with its 32-bit length. The engine moves keys, IVs,
// passphrases, header fields and whole file contents in it, so no block's
// bytes outlive it: small blocks are cleared before they are freed, and
// blocks of a megabyte and more are unmapped, which hands their pages back
// to the kernel to be cleared before any reuse.
//
// The length is what the buffer holds; a hidden capacity lets a buffer
// that was reserved with room to spare grow without copying (a whole file
// read with room for the cipher's padding, for instance). Observable
// behaviour is that of a block of exactly `length()` bytes.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(uint32_t length);  // zero-filled
  ByteBuffer(const uint8_t* bytes, uint32_t length);
  ~ByteBuffer();

  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  uint32_t length() const { return length_; }
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  uint8_t& operator[](uint32_t i) { return data_[i]; }
  uint8_t operator[](uint32_t i) const { return data_[i]; }

  // Grow to n: only when length() < n, the buffer becomes n bytes long and
  // starts with the old bytes. The new tail is zeroed when zeroTail is set,
  // otherwise its content is unspecified.
  void growTo(uint32_t n, bool zeroTail);

  // Set to n: when length() != n the old contents are dropped and the
  // buffer holds n unspecified bytes; when length() == n nothing happens.
  void setTo(uint32_t n);

  // Cuts the buffer to its first n bytes (n <= length()); the cut-off
  // bytes are cleared.
  void shrinkTo(uint32_t n);

  // Makes room for n bytes without changing the length, so that a later
  // growTo(n) needs no copy.
  void reserve(uint32_t n);

  // Replaces the contents with a copy of the given bytes.
  void assign(const uint8_t* bytes, uint32_t length);

  // Clears and frees the block; length() becomes 0.
  void release();

 private:
  void reallocate(uint32_t capacity, uint32_t keep);

  uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace kv
