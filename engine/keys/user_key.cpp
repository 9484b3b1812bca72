/*
 * Derives user key material: each source's four readings update a running 4-byte accumulator that
 * is hashed after every source, and the SHA-1 digest is stretched with Mash into key and IV.
 * Intermediate buffers are zeroed before each function returns.
 */
#include "engine/keys/user_key.h"

#include <cerrno>
#include <cstring>

#include "engine/cipher/mash.h"
#include "engine/cipher/sha1.h"
#include "platform/random_bytes.h"
#include "platform/secure_zero.h"

namespace kv {

namespace {

// Fills `readings` from the kernel's random source.
bool systemReadings(uint32_t* readings, uint32_t count) {
  // The byte count is computed in size_t so count * 4 cannot wrap; a zero result from fillRandom
  // means success.
  return fillRandom(reinterpret_cast<uint8_t*>(readings), static_cast<size_t>(count) * sizeof(uint32_t)) == 0;
}

}  // namespace

uint32_t clampUserKeyRounds(uint32_t rounds) {
  if (rounds < kMinUserKeyRounds) return kMinUserKeyRounds;
  if (rounds > kMaxUserKeyRounds) return kMaxUserKeyRounds;
  return rounds;
}

bool digestUserKeyEntropy(uint32_t rounds, const ReadingSource& source, uint8_t digest[20]) {
  // Clamping first keeps a zero or huge count from the settings within 1..9999.
  rounds = clampUserKeyRounds(rounds);
  Sha1Digest sha;
  uint8_t accumulator[4] = {0, 0, 0, 0};
  uint32_t readings[kUserKeySources * 4];
  bool ok = true;
  // Having ok in both loop conditions stops work at the first failed read; the accumulator is
  // never reset between sources or rounds.
  for (uint32_t round = 0; ok && round < rounds; ++round) {
    ok = source(readings, kUserKeySources * 4);
    for (uint32_t s = 0; ok && s < kUserKeySources; ++s) {
      const uint32_t* r = readings + 4 * s;
      accumulator[0] = static_cast<uint8_t>(accumulator[0] + (r[0] >> 24));
      accumulator[1] = static_cast<uint8_t>(accumulator[1] + (r[1] >> 16));
      accumulator[2] = static_cast<uint8_t>(accumulator[2] + (r[2] >> 8));
      accumulator[3] = static_cast<uint8_t>(accumulator[3] + r[3]);
      sha.Update(accumulator, 4);
    }
  }
  sha.Final(digest);
  secureZero(readings, sizeof readings);
  secureZero(accumulator, sizeof accumulator);
  // A partial digest is cleared so a failure leaves no usable bytes.
  if (!ok) secureZero(digest, 20);
  return ok;
}

void expandUserKeyDigest(const uint8_t digest[20], uint32_t keyLength, uint8_t* out) {
  Mash(digest, 20, out, keyLength + 8, 1);
}

bool generateUserKeyMaterial(uint32_t rounds, uint32_t keyLength, uint8_t* out) {
  return generateUserKeyMaterialFrom(systemReadings, rounds, keyLength, out);
}

bool generateUserKeyMaterialFrom(const ReadingSource& source, uint32_t rounds, uint32_t keyLength,
                                 uint8_t* out) {
  uint8_t digest[20];
  const bool ok = digestUserKeyEntropy(rounds, source, digest);
  if (ok) {
    expandUserKeyDigest(digest, keyLength, out);
  } else {
    // Clears the same keyLength + 8 bytes that the expansion would have filled.
    std::memset(out, 0, keyLength + 8);
  }
  secureZero(digest, sizeof digest);
  return ok;
}

}  // namespace kv
