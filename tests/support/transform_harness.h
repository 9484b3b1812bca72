#pragma once

#include <cstdint>

#include "engine/modes/mode_transform.h"
#include "support/hex.h"

namespace kv::test {

struct TransformRun {
  int result = 0;
  Bytes in;         // the input buffer after the call
  Bytes out;        // the output buffer after the call
  int32_t percent;  // the last percent reported (-1: never reported)
};

// Runs one transform the way the pipelines call it: `in` holds the input,
// `out` starts as `length` bytes of 0xEE (or the given initial contents).
TransformRun runTransform(ModeTransform transform, const Bytes& key, const Bytes& iv, const Bytes& input,
                          bool cancel = false, const Bytes* initialOut = nullptr);

// Shorthands by method number.
Bytes encryptWith(uint8_t method, const Bytes& key, const Bytes& iv, const Bytes& input);
Bytes decryptWith(uint8_t method, const Bytes& key, const Bytes& iv, const Bytes& input);

}  // namespace kv::test
