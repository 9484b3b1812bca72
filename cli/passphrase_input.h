#pragma once

#include <optional>
#include <string>

#include "platform/byte_buffer.h"

namespace kv::cli {

// Where a passphrase comes from: the terminal (neither set), a file, or an
// open file descriptor. Never from an argument or the environment.
struct PassphraseSource {
  std::string file;
  std::optional<int> fd;
};

enum class PassphrasePurpose { Encrypt, Decrypt };

// Reads the passphrase into `passphrase`. From a file or descriptor: the
// content without one trailing line feed. From the terminal: asked without
// echo, twice and checked as the encryption dialog checks it when
// encrypting, once when decrypting. Returns 0, or the exit status after
// the reason was printed (2: nothing could be read or it was refused).
int readPassphrase(const PassphraseSource& source, PassphrasePurpose purpose, ByteBuffer& passphrase);

}  // namespace kv::cli
