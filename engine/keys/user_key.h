#pragma once

#include <cstdint>
#include <functional>

namespace kv {

// User-key derivation: `rounds` rounds over the 17 entropy sources, each
// read four times (every reading a 32-bit value from getrandom). Per source,
// byte 0 of a 4-byte accumulator (starting at zero) gains bits 31..24 of the
// first reading, byte 1 bits 23..16 of the second, byte 2 bits 15..8 of the
// third and byte 3 bits 7..0 of the fourth, each modulo 256; the four
// accumulator bytes, byte 0 first, are then fed into SHA-1. So one round
// feeds 68 bytes. The 20-byte digest is expanded with Mash (one pass) to
// keyLength + 8 bytes: the key is taken from the start, the IV from offset
// keyLength.

inline constexpr uint32_t kUserKeySources = 17;
// The range of the "Mash iterations" setting. A count outside it (possible
// only in a hand-edited settings file) is brought into it: zero rounds would
// give a key with no entropy at all, and a count read as a huge unsigned
// number would never finish.
inline constexpr uint32_t kMinUserKeyRounds = 1;
inline constexpr uint32_t kMaxUserKeyRounds = 9999;
uint32_t clampUserKeyRounds(uint32_t rounds);

// Supplies `count` readings at once; false when the source failed.
using ReadingSource = std::function<bool(uint32_t* readings, uint32_t count)>;

// The entropy digest of clampUserKeyRounds(rounds) rounds, the readings
// taken from `source` (17 * 4 per round, in source order). Returns false
// (digest cleared) when the source failed.
bool digestUserKeyEntropy(uint32_t rounds, const ReadingSource& source, uint8_t digest[20]);

// `out` receives keyLength + 8 bytes (keyLength at most the largest cipher
// key length, 56). Returns false when the system's random source failed
// (out is then cleared).
bool generateUserKeyMaterial(uint32_t rounds, uint32_t keyLength, uint8_t* out);

// The same with the readings taken from `source`.
bool generateUserKeyMaterialFrom(const ReadingSource& source, uint32_t rounds, uint32_t keyLength,
                                 uint8_t* out);

// The expansion step alone: Mash of the 20-byte entropy digest, one pass.
void expandUserKeyDigest(const uint8_t digest[20], uint32_t keyLength, uint8_t* out);

}  // namespace kv
