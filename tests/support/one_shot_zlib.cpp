/*
 * Runs zlib's one-shot compress and uncompress into a ByteBuffer, sized beforehand by the engine's
 * compressionCapacity on the way in and by the known original length on the way out.
 */
#include "support/one_shot_zlib.h"

#include <zlib.h>

#include <cstring>
#include <limits>

#include "engine/ops/compression.h"
#include "platform/byte_buffer.h"

namespace kv::test {

int compressData(const uint8_t* source, uint32_t length, ByteBuffer& out, uint32_t& compressedLength) {
  const uint64_t capacity = compressionCapacity(length);
  // A capacity that cannot fit a 32-bit buffer size counts as a failure instead of being
  // truncated.
  if (capacity > std::numeric_limits<uint32_t>::max()) return 1;
  out.setTo(static_cast<uint32_t>(capacity));

  static const uint8_t kNoInput = 0;
  uLongf produced = static_cast<uLongf>(capacity);
  // A null source with a length of zero still hands zlib a real pointer.
  const int result = compress(out.data(), &produced, source != nullptr ? source : &kNoInput, length);
  if (result != Z_OK || produced > capacity) return 1;

  compressedLength = static_cast<uint32_t>(produced);
  out.shrinkTo(compressedLength);
  return 0;
}

int decompressData(const uint8_t* source, uint32_t length, ByteBuffer& out, uint32_t originalLength) {
  out.setTo(originalLength);
  // Zeroing first means bytes a short stream does not write are zero, though that case returns 1.
  if (originalLength != 0) std::memset(out.data(), 0, originalLength);

  // zlib wants a valid destination even when it may write nothing.
  uint8_t scratch = 0;
  uint8_t* destination = out.data() != nullptr ? out.data() : &scratch;
  static const uint8_t kNoInput = 0;
  uLongf produced = originalLength;
  const int result = uncompress(destination, &produced, source != nullptr ? source : &kNoInput, length);
  // A stream that decodes cleanly but to fewer bytes than originalLength fails as well.
  if (result != Z_OK || produced != originalLength) return 1;
  return 0;
}

}  // namespace kv::test
