#pragma once

// An 8-byte block handled as the raw 64-bit value it has in memory, so that
// the modes' exclusive-ors and byte rearrangements are single instructions.
// Each cipher converts the raw value to its own word order.

#include <bit>
#include <cstdint>
#include <cstring>

namespace kv::block {

static_assert(std::endian::native == std::endian::little, "raw block helpers assume a little-endian host");

inline uint64_t load(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline void store(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// x4 x5 x6 x7 x0 x1 x2 x3: the two 4-byte halves exchanged.
inline uint64_t swapHalves(uint64_t x) { return std::rotr(x, 32); }

// x7 x6 ... x0: all eight bytes reversed.
inline uint64_t reverseBytes(uint64_t x) { return __builtin_bswap64(x); }

// x3 x2 x1 x0 x7 x6 x5 x4: the bytes reversed inside each half.
inline uint64_t halfReverse(uint64_t x) { return std::rotr(__builtin_bswap64(x), 32); }

// Each cipher works on a *native* 64-bit value: for the ciphers that read
// blocks most-significant byte first it is the block read as one big-endian
// number (bytes 0-3 in the high word), for RC5 the raw value itself. The
// modes keep their chaining values in native form, so the byte swaps happen
// on loads and stores and stay off the serial chain of CBC, CFB and OFB.
// Every rearrangement above commutes with the byte swap, so it means the
// same on native values.
struct BigEndianBlock {
  static uint64_t toNative(uint64_t raw) { return __builtin_bswap64(raw); }
  static uint64_t fromNative(uint64_t native) { return __builtin_bswap64(native); }
};
struct LittleEndianBlock {
  static uint64_t toNative(uint64_t raw) { return raw; }
  static uint64_t fromNative(uint64_t native) { return native; }
};

// The two 32-bit words of a native value: bytes 0-3 and bytes 4-7.
inline uint32_t firstWord(uint64_t native) { return static_cast<uint32_t>(native >> 32); }
inline uint32_t secondWord(uint64_t native) { return static_cast<uint32_t>(native); }
inline uint64_t joinWords(uint32_t first, uint32_t second) {
  return (static_cast<uint64_t>(first) << 32) | second;
}

inline uint32_t readBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint32_t readLE32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace kv::block
