#pragma once

#include <cstdint>

namespace kv {

// The checksum of the file format: the standard Adler-32.

// The Adler-32 of `length` bytes, continuing from `adler` (start with 1).
uint32_t adler32Update(uint32_t adler, const uint8_t* data, uint64_t length);

// The Adler-32 of A followed by B, from the checksums of A and of B (B
// being `lengthB` bytes long).
uint32_t adler32Join(uint32_t adlerA, uint32_t adlerB, uint64_t lengthB);

}  // namespace kv
