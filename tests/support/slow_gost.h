#pragma once

#include <cstdint>

#include "support/hex.h"

namespace kv::test {

// GOST written out round by round and nibble by nibble from its own copy of
// the S-box rows (not the cipher's table), as an independent check of the
// table-driven cipher.
uint32_t slowGostF(uint32_t x);
Bytes slowGostEncrypt(const Bytes& key, const Bytes& plain);
Bytes slowGostDecrypt(const Bytes& key, const Bytes& cipher);

}  // namespace kv::test
