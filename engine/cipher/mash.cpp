/*
 * Stretches the input with SHA-1 into a buffer of whole 20-byte segments. The first pass hashes
 * the input, and each further pass hashes the whole previous buffer. The first n bytes are then
 * copied out.
 */
#include "engine/cipher/mash.h"

#include <cstring>
#include <vector>

#include "engine/cipher/sha1.h"
#include "platform/secure_zero.h"

namespace kv {

void Mash(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t outputLength, int passes) {
  const uint32_t inLength = inputLength & 0xFFFF;
  const uint32_t n = outputLength & 0xFFFF;
  if (n == 0) return;
  // M: the output length rounded up to whole 20-byte segments.
  const uint32_t m = n - ((n - 1) % Sha1Digest::kDigestSize) + Sha1Digest::kDigestSize - 1;
  std::vector<uint8_t> previous(m), current(m);
  Sha1Digest sha;

  auto hashSegment = [&sha, &current](uint32_t offset, const uint8_t* data, uint32_t length) {
    const uint8_t tag[2] = {0x00, static_cast<uint8_t>(offset & 0xFF)};
    sha.Update(tag, 2);
    sha.Update(data, length);
    sha.Final(current.data() + offset);
  };

  for (uint32_t off = 0; off < n; off += Sha1Digest::kDigestSize) hashSegment(off, input, inLength);
  for (int pass = 1; pass < passes; ++pass) {
    // The copy comes first because each segment is written into current while the pass reads
    // previous.
    std::memcpy(previous.data(), current.data(), m);
    for (uint32_t off = 0; off < m; off += Sha1Digest::kDigestSize) hashSegment(off, previous.data(), m);
  }
  std::memcpy(output, current.data(), n);
  secureZero(previous.data(), m);
  secureZero(current.data(), m);
}

}  // namespace kv
