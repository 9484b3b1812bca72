/*
 * Owns a heap block of capacity_ bytes, of which length_ are in use, and wipes with secureZero
 * every byte it frees or discards. reallocate replaces blocks; growTo keeps the contents, setTo
 * and assign discard them, shrinkTo wipes the tail. A move leaves the source empty.
 */
#include "engine/ops/byte_buffer.h"

#include <cstring>
#include <utility>

#include "platform/secure_zero.h"

namespace kv {

// new[] leaves the bytes unset, so a sized buffer is zeroed here.
ByteBuffer::ByteBuffer(uint32_t length) {
  reallocate(length, 0);
  if (length != 0) std::memset(data_, 0, length);
  length_ = length;
}

ByteBuffer::ByteBuffer(const uint8_t* bytes, uint32_t length) { assign(bytes, length); }

ByteBuffer::~ByteBuffer() { release(); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

// Only the first `keep` bytes move; the old block is wiped over its whole capacity before delete,
// and capacity 0 leaves data_ null.
void ByteBuffer::reallocate(uint32_t capacity, uint32_t keep) {
  uint8_t* fresh = capacity != 0 ? new uint8_t[capacity] : nullptr;
  if (keep != 0) std::memcpy(fresh, data_, keep);
  secureZero(data_, capacity_);
  delete[] data_;
  data_ = fresh;
  capacity_ = capacity;
}

void ByteBuffer::growTo(uint32_t n, bool zeroTail) {
  if (length_ >= n) return;
  if (capacity_ < n) reallocate(n, length_);
  if (zeroTail) std::memset(data_ + length_, 0, n - length_);
  length_ = n;
}

void ByteBuffer::setTo(uint32_t n) {
  if (length_ == n) return;
  // Contents are not kept: growing past capacity takes a new block and 0 frees it; otherwise the
  // old length is wiped in place.
  if (capacity_ < n || n == 0) {
    reallocate(n, 0);
  } else {
    secureZero(data_, length_);
  }
  length_ = n;
}

void ByteBuffer::shrinkTo(uint32_t n) {
  if (n >= length_) return;
  secureZero(data_ + n, length_ - n);
  length_ = n;
}

void ByteBuffer::reserve(uint32_t n) {
  if (capacity_ < n) reallocate(n, length_);
}

void ByteBuffer::assign(const uint8_t* bytes, uint32_t length) {
  setTo(length);
  if (length != 0) std::memcpy(data_, bytes, length);
}

void ByteBuffer::release() {
  secureZero(data_, capacity_);
  delete[] data_;
  data_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

}  // namespace kv
