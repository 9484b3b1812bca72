#pragma once

#include <cstdint>

namespace kv {

// User-key derivation: `rounds` rounds over the 17 entropy readings (each
// reading from getrandom), folded through a 4-byte accumulator into SHA-1,
// then the digest expanded with Mash (one pass) to keyLength + 8 bytes:
// the key is taken from the start, the IV from offset keyLength.
// `out` receives keyLength + 8 bytes. Returns false when the system's
// random source failed (out is then cleared).
bool GenerateUserKeyMaterial(uint32_t rounds, uint32_t keyLength, uint8_t* out);

// The expansion step alone: Mash of the 20-byte entropy digest, one pass.
void expandUserKeyDigest(const uint8_t digest[20], uint32_t keyLength, uint8_t* out);

}  // namespace kv
