/*
 * Loads a user key from a key file or a raw key file for the commands, refusing a file whose
 * length does not fit its layout before any byte is read. A key file is exactly the key plus
 * kKeyIdLength and kIvLength bytes; keySizeOfKeyFile reads the key size off that length, and
 * loadUserKey checks it against a given size before ReadKeyFile and the parser run. Every refusal
 * prints the path and reason and returns the usage status.
 */
#include "cli/key_input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/input_files.h"
#include "platform/regular_file.h"

namespace kv::cli {

namespace {

constexpr uint64_t kKeyIdLength = 16;
constexpr uint64_t kIvLength = 8;

std::string sizeProblem(uint64_t fileLength, uint32_t n, bool keyFile) {
  std::string text = "holds " + std::to_string(fileLength) + " bytes, not a " +
                     (keyFile ? "key file" : "raw key file") + " for a key of " + std::to_string(n) +
                     " bytes";
  // When keyFileKeySize finds a size that the length does fit, the message names it as the -s to
  // use; raw key files get no hint.
  if (const uint32_t held = keyFile ? keyFileKeySize(fileLength) : 0; held != 0) {
    text += " (its key has " + std::to_string(held) + " bytes: use -s " + std::to_string(held) + ")";
  }
  return text;
}

// Why `path` cannot be read as a key file at all, or "".
std::string keyFileProblem(const std::string& path, struct stat& st) {
  if (::stat(path.c_str(), &st) != 0) return std::string("cannot open the key file: ") + std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a key file: " + std::string(fileKindName(st.st_mode));
  return "";
}

}  // namespace

bool checkKeySize(int size, uint32_t keyLength) {
  // size is checked for 1 or more before the cast, so a negative value cannot wrap into a large
  // unsigned one.
  if (size >= 1 && static_cast<uint32_t>(size) <= keyLength) return true;
  printMessage("the key size must lie between 1 and " + std::to_string(keyLength) + " bytes for this cipher");
  return false;
}

int keySizeOfKeyFile(const std::string& path, uint32_t& n) {
  struct stat st;
  std::string problem = keyFileProblem(path, st);
  n = problem.empty() ? keyFileKeySize(static_cast<uint64_t>(st.st_size)) : 0;
  if (problem.empty() && n == 0) {
    problem = "holds " + std::to_string(st.st_size) + " bytes, not a key file (a key of 1.." +
              std::to_string(kLargestUserKey) + " bytes and 24 bytes more)";
  }
  if (problem.empty()) return kExitOk;
  printMessage(path + ": " + problem);
  return kExitUsage;
}

int loadUserKey(Host& host, const std::string& path, uint32_t n, bool asKeyFile, LoadedKey& key) {
  const bool keyFile = asKeyFile || isKeyFileName(path);
  if (!keyFile && looksLikeKeyFileName(path)) {
    printMessage("warning: " + path +
                 " is read as a raw key file (key, then IV): only names ending in .kvk in lower case are "
                 "key files");
  }
  struct stat st;
  if (const std::string problem = keyFileProblem(path, st); !problem.empty()) {
    printMessage(path + ": " + problem);
    return kExitUsage;
  }
  const auto length = static_cast<uint64_t>(st.st_size);
  // For n = 16 a key file must hold exactly 40 bytes, a raw key file at least 24.
  const bool fits = keyFile ? length == n + kKeyIdLength + kIvLength : length >= n + kIvLength;
  if (!fits) {
    printMessage(path + ": " + sizeProblem(length, n, keyFile));
    return kExitUsage;
  }
  bool opened = false;
  // Cleared first so a failure that sets no errno prints no stale reason.
  errno = 0;
  const ByteBuffer bytes = ReadKeyFile(host, path, n, opened);
  if (!opened) {
    printMessage(path + ": cannot read the key file" +
                 (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
    return kExitUsage;
  }
  key = keyFile ? parseKeyFile(bytes, n) : parseRawKeyFile(bytes, n);
  return kExitOk;
}

}  // namespace kv::cli
