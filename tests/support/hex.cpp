/*
 * Converts between bytes and hex text for test data, and makes repeatable pseudo-random byte
 * strings from a seed; both toHex overloads share one loop.
 */
#include "support/hex.h"

#include <random>
#include <stdexcept>

namespace kv::test {

Bytes fromHex(std::string_view hex) {
  Bytes out;
  // Holds the high nibble until its partner digit arrives, -1 when none is waiting; "4 1" gives
  // 0x41, since spaces and newlines are skipped, but any other separator throws.
  int pending = -1;
  for (char c : hex) {
    if (c == ' ' || c == '\n') continue;
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      throw std::invalid_argument("bad hex digit");
    if (pending < 0) {
      pending = v;
    } else {
      out.push_back(static_cast<uint8_t>(pending << 4 | v));
      pending = -1;
    }
  }
  if (pending >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

std::string toHex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < size; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

std::string toHex(const Bytes& bytes) { return toHex(bytes.data(), bytes.size()); }

Bytes randomBytes(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes out(size);
  // Only the low 8 bits of each mt19937 output are kept, so a given seed and size always give the
  // same bytes.
  for (auto& b : out) b = static_cast<uint8_t>(gen());
  return out;
}

}  // namespace kv::test
