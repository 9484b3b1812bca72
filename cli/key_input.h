#pragma once

#include <cstdint>
#include <string>

#include "engine/keys/key_file.h"

namespace kv {
class Host;
}

namespace kv::cli {

// Loads the user key of `n` bytes from `path` as the user-key dialogs read
// it: a name ending in ".kvk" (or `asKeyFile`) is a key file (key ID, key,
// IV), any other a raw key file (key, IV). The file must have the length
// its layout gives for n (a key file exactly n + 24 bytes, a raw one at
// least n + 8), so a wrong size is not taken for a key with zeros in it.
// Returns 0, or the exit status after the reason was printed.
int loadUserKey(Host& host, const std::string& path, uint32_t n, bool asKeyFile, LoadedKey& key);

// The key size of the ".kvk" key file at `path`, from its length (see
// keyFileKeySize). Returns 0 with `n` set, or the exit status after the
// reason was printed.
int keySizeOfKeyFile(const std::string& path, uint32_t& n);

// Checks a key size given with -s against the cipher's key length; prints
// the reason and returns false when it is outside 1..keyLength.
bool checkKeySize(int size, uint32_t keyLength);

}  // namespace kv::cli
