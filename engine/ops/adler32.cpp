/*
 * Adler-32 through zlib: updates over 64-bit lengths, and joins of two checksums by length.
 */
#include "engine/ops/adler32.h"

#include <zlib.h>

namespace kv {

uint32_t adler32Update(uint32_t adler, const uint8_t* data, uint64_t length) {
  while (length != 0) {
    // zlib takes a uInt length, so a 3 GiB input goes as three 1 GiB calls.
    const uInt piece = length > (1u << 30) ? (1u << 30) : static_cast<uInt>(length);
    adler = static_cast<uint32_t>(::adler32(adler, data, piece));
    data += piece;
    length -= piece;
  }
  return adler;
}

uint32_t adler32Join(uint32_t adlerA, uint32_t adlerB, uint64_t lengthB) {
  return static_cast<uint32_t>(::adler32_combine64(adlerA, adlerB, static_cast<z_off64_t>(lengthB)));
}

}  // namespace kv
