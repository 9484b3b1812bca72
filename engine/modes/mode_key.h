#pragma once

#include <cstdint>
#include <span>

namespace kv {

// The secret a transform is keyed from, borrowed: the cipher key and the
// IV. A transform reads both while it is made and keeps no reference.
struct ModeKey {
  std::span<const uint8_t> key;
  std::span<const uint8_t> iv;
};

}  // namespace kv
