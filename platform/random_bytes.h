#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

// Fills `size` bytes from the kernel's random source, retrying interrupted
// and short reads. Returns 0, or the errno of the failure.
int fillRandom(uint8_t* data, size_t size);

}  // namespace kv
