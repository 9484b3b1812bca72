/*
 * Turns a passphrase into the key, IV and check digest of a password file. SaltedPassphrase builds
 * passphrase followed by 8 salt bytes once, so the SHA-1 check and the Mash stretch read the same
 * input. DeriveSaltAndCheck makes a fresh salt and check before deriving; VerifyPassphrase
 * recomputes the check and compares it with the stored one.
 */
#include "engine/keys/key_derivation.h"

#include <cstring>
#include <vector>

#include "engine/cipher/mash.h"
#include "engine/cipher/sha1.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "platform/random_bytes.h"
#include "platform/secure_zero.h"

namespace kv {

namespace {

constexpr uint32_t kSaltLength = 8;

// passphrase || salt, cleared when it goes.
class SaltedPassphrase {
 public:
  // saltDigest must already hold at least 8 bytes; an empty passphrase leaves just the salt.
  explicit SaltedPassphrase(const KeyMaterial& keys) : bytes_(keys.passphrase.length() + kSaltLength) {
    if (keys.passphrase.length() != 0)
      std::memcpy(bytes_.data(), keys.passphrase.data(), keys.passphrase.length());
    std::memcpy(bytes_.data() + keys.passphrase.length(), keys.saltDigest.data(), kSaltLength);
  }
  // Clears the passphrase copy before the vector frees its storage.
  ~SaltedPassphrase() { secureZero(bytes_.data(), bytes_.size()); }
  const uint8_t* data() const { return bytes_.data(); }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

void checkDigestOf(const SaltedPassphrase& input, uint8_t digest[20]) {
  Sha1Digest sha;
  sha.DigestOnce(digest, input.data(), input.size());
}

void deriveFrom(const SaltedPassphrase& input, KeyMaterial& keys, const JobSettings& job) {
  // One Mash output covers both: keyLength 16 and blockLength 8 give 24 bytes, key from bytes
  // 0..15, IV from 16..23.
  const uint32_t total = job.keyLength + job.blockLength;
  std::vector<uint8_t> stretched(total);
  Mash(input.data(), input.size(), stretched.data(), total, kPassphrasePasses);
  // Key and IV are sized before the copies below write into them.
  keys.key.growTo(job.keyLength, true);
  keys.iv.growTo(job.blockLength, true);
  std::memcpy(keys.key.data(), stretched.data(), job.keyLength);
  std::memcpy(keys.iv.data(), stretched.data() + job.keyLength, job.blockLength);
  secureZero(stretched.data(), stretched.size());
}

}  // namespace

void DeriveKeyAndIv(KeyMaterial& keys, const JobSettings& job) {
  // The temporary SaltedPassphrase lives until deriveFrom returns, then clears itself.
  deriveFrom(SaltedPassphrase(keys), keys, job);
}

bool DeriveSaltAndCheck(KeyMaterial& keys, const JobSettings& job) {
  // The salt is random: a digest of the passphrase would put a
  // passphrase-dependent value in the clear.
  keys.saltDigest.setTo(20);
  if (fillRandom(keys.saltDigest.data(), 20) != 0) return false;
  // Built only after the salt is in place, since the constructor copies it.
  const SaltedPassphrase input(keys);
  keys.checkDigest.setTo(20);
  checkDigestOf(input, keys.checkDigest.data());
  deriveFrom(input, keys, job);
  return true;
}

bool VerifyPassphrase(KeyMaterial& keys, const JobSettings& job) {
  const SaltedPassphrase input(keys);
  uint8_t digest[20];
  checkDigestOf(input, digest);
  // Key and IV are derived even when the check fails; the caller acts on the result.
  deriveFrom(input, keys, job);
  // Only the first blockLength bytes are compared: blockLength 8 compares 8 of the 20 digest
  // bytes.
  const bool match = std::memcmp(digest, keys.checkDigest.data(), job.blockLength) == 0;
  secureZeroObject(digest);
  return match;
}

}  // namespace kv
