#pragma once

// An 8-byte block as two 32-bit words in the cipher's own reading order:
// `first` holds bytes 0-3 and `second` bytes 4-7, each read most-significant
// byte first (Blowfish, CAST-128, GOST, IDEA) or least-significant byte
// first (RC5, whose `first` is then bytes 4-7 read backwards and `second`
// bytes 0-3, so that the pair is still the 64-bit value of the bytes). The
// modes keep their chaining values as words, so byte swapping happens on
// loads and stores and stays off the serial chain of CBC, CFB and OFB.

#include <bit>
#include <cstdint>
#include <cstring>

// A cipher's round code reads nothing but its words and a key schedule fixed
// before any thread sees it. Under ThreadSanitizer it goes unchecked: the
// callers' reads and writes of the data are checked instead of every table
// lookup, which made the threaded tests ten times slower.
#if defined(__SANITIZE_THREAD__)
#define KV_ROUND_CODE __attribute__((no_sanitize_thread))
#else
#define KV_ROUND_CODE
#endif

namespace kv::block {

struct Words {
  uint32_t first;
  uint32_t second;
  friend Words operator^(Words a, Words b) { return {a.first ^ b.first, a.second ^ b.second}; }
  friend bool operator==(Words a, Words b) = default;
};

static_assert(std::endian::native == std::endian::little, "the word helpers assume a little-endian host");

inline uint32_t readLE32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint32_t readBE32(const uint8_t* p) { return __builtin_bswap32(readLE32(p)); }
inline void writeLE32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void writeBE32(uint8_t* p, uint32_t v) { writeLE32(p, __builtin_bswap32(v)); }

// Ciphers derive from one of these to name their reading order.
struct BigEndianBlock {
  static Words load(const uint8_t* p) { return {readBE32(p), readBE32(p + 4)}; }
  static void store(uint8_t* p, Words w) {
    writeBE32(p, w.first);
    writeBE32(p + 4, w.second);
  }
};
struct LittleEndianBlock {
  static Words load(const uint8_t* p) { return {readLE32(p + 4), readLE32(p)}; }
  static void store(uint8_t* p, Words w) {
    writeLE32(p + 4, w.first);
    writeLE32(p, w.second);
  }
};

// Byte rearrangements of an 8-byte string x0..x7, in word form (the same
// in both reading orders).
// x4 x5 x6 x7 x0 x1 x2 x3: the two 4-byte halves exchanged.
inline Words swapHalves(Words w) { return {w.second, w.first}; }
// x7 x6 ... x0: all eight bytes reversed.
inline Words reverseBytes(Words w) { return {__builtin_bswap32(w.second), __builtin_bswap32(w.first)}; }
// x3 x2 x1 x0 x7 x6 x5 x4: the bytes reversed inside each half.
inline Words halfReverse(Words w) { return {__builtin_bswap32(w.first), __builtin_bswap32(w.second)}; }

// Returns x unchanged but hides its value from the optimiser, so that an
// expression computed from x is not re-associated into a longer serial
// chain (the compiler otherwise moves subkey XORs after the round function).
inline uint32_t opaque(uint32_t x) {
  asm("" : "+r"(x));
  return x;
}

}  // namespace kv::block
