#pragma once

#include <cstdint>

namespace kv {

struct KeyMaterial;
struct JobSettings;

// Passphrase stretching passes, fixed by the file format.
constexpr int kPassphrasePasses = 200;

// Key and IV of a password file: Mash(passphrase || salt) with 200 passes to
// keyLength + blockLength bytes; the salt is the first 8 bytes of
// saltDigest. Grows key and iv as needed.
void DeriveKeyAndIv(KeyMaterial& keys, const JobSettings& job);

// A fresh salt (8 random bytes), the passphrase check SHA-1(passphrase ||
// salt), then key and IV. Returns false when the system's random source
// failed.
bool DeriveSaltAndCheck(KeyMaterial& keys, const JobSettings& job);

// True when SHA-1(passphrase || salt) starts with the stored check (the
// first blockLength bytes of checkDigest); derives key and IV as well.
bool VerifyPassphrase(KeyMaterial& keys, const JobSettings& job);

}  // namespace kv
