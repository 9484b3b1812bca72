#pragma once

#include <cstdint>

namespace kv {

class ByteBuffer;
class ProgressSink;
struct ModeKey;

// Transforms `length` bytes at the start of `in` into `out` with `key`,
// reporting percent and polling cancel through `progress`. Returns 0 when
// every block was processed, 1 when cancelled.
//
// ECB and CBC encryption pad to whole blocks: `in` and `out` grow to the
// padded length, the pad bytes of `in` set to zero. ECB and CBC decryption
// process the whole blocks only and leave both lengths alone. OFB, CFB and
// the GOST counter transform also zero-pad `in`, but `out` ends up exactly
// `length` bytes long.
using ModeTransform = int (*)(ByteBuffer& in, const ModeKey& key, ProgressSink& progress, ByteBuffer& out,
                              uint32_t length);

// The transforms of a method number (nullptr outside 1..20).
ModeTransform encryptTransformOf(uint8_t method);
ModeTransform decryptTransformOf(uint8_t method);

}  // namespace kv
