#include "platform/byte_buffer.h"

#include <sys/mman.h>

#include <cstring>
#include <new>
#include <utility>

#include "platform/byte_buffer_release_hook.h"
#include "platform/secure_zero.h"

namespace kv {

namespace {

// Blocks this large (whole files) come straight from the kernel: huge
// pages cut the page faults of a fresh buffer by a factor of 512, and
// unmapping returns the pages to the kernel, which clears them before any
// reuse, so they need no clearing of their own.
constexpr uint32_t kMappedThreshold = 1u << 20;

uint8_t* allocateBlock(uint32_t capacity) {
  if (capacity == 0) return nullptr;
  if (capacity < kMappedThreshold) return new uint8_t[capacity];
  void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  ::madvise(p, capacity, MADV_HUGEPAGE);
  return static_cast<uint8_t*>(p);
}

void freeBlock(uint8_t* data, uint32_t capacity) {
  if (data == nullptr) return;
  const bool mapped = capacity >= kMappedThreshold;
  if (!mapped) secureZero(data, capacity);
  if (onByteBufferRelease != nullptr) onByteBufferRelease(data, capacity);  // a test's watch, if linked in
  if (mapped) {
    ::munmap(data, capacity);
  } else {
    delete[] data;
  }
}

}  // namespace

ByteBuffer::ByteBuffer(uint32_t length) {
  reallocate(length, 0);
  if (length != 0 && length < kMappedThreshold) std::memset(data_, 0, length);  // mapped blocks start zero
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

void ByteBuffer::reallocate(uint32_t capacity, uint32_t keep) {
  uint8_t* fresh = allocateBlock(capacity);
  if (keep != 0) std::memcpy(fresh, data_, keep);
  freeBlock(data_, capacity_);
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
  freeBlock(data_, capacity_);
  data_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

}  // namespace kv
