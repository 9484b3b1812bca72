#pragma once

// The texts of the boxes the engine shows about a file, built the way the
// tests expect them.

#include <string>

namespace kv::test {

// The reasons the engine gives where the system's would not tell the cause.
inline const std::string kKeyDoesNotOpen = "The key does not open it, or its header was altered.";
inline const std::string kNotEncryptedOrDamaged = "It is not an encrypted file, or it is damaged.";
inline const std::string kStoredNameUnsafe = "The name stored in it is not a plain file name.";

// The box about a failed file: what happened, the file, the reason when
// one is known, and "Continue?" while files remain.
inline std::string fileBox(const std::string& what, const std::string& path, const std::string& reason,
                           bool filesRemain) {
  std::string text = what + "\n\n" + path;
  if (!reason.empty()) text += "\n\n" + reason;
  if (filesRemain) text += "\n\nContinue?";
  return text;
}

// A notice about a file: its words, then the file.
inline std::string namedNotice(const std::string& text, const std::string& path) {
  return text + "\n\n" + path;
}

}  // namespace kv::test
