#include "engine/keys/key_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/job/host.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "platform/secure_zero.h"

namespace kv {

namespace {

constexpr const char* kCannotOpen = "Cannot open file.";
constexpr const char* kCaption = "Korvessan";
constexpr uint32_t kKeyIdLength = 16;
constexpr uint32_t kIvLength = 8;
constexpr uint32_t kOverhead = kKeyIdLength + kIvLength;

void showCannotOpen(Host& host) {
  host.messageBox(kCannotOpen, kCaption, MessageButtons::Ok, MessageIcon::Warning, 0);
}

// The first `size` bytes of a file into a zeroed buffer. False when the file
// cannot be opened or read.
bool readFirstBytes(const std::string& path, uint8_t* buffer, size_t size) {
  return readRegularFilePrefix(path, buffer, size) >= 0;
}

bool isDirectoryEntry(const std::string& directory, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
  struct stat st {};
  return ::stat((directory + entry.d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

LoadedKey takeKey(const ByteBuffer& bytes, uint32_t n, bool withKeyId) {
  LoadedKey loaded;
  auto byteAt = [&bytes](uint64_t i) -> uint8_t {
    return i < bytes.length() ? bytes[static_cast<uint32_t>(i)] : 0;
  };
  uint64_t offset = 0;
  if (withKeyId) {
    for (uint32_t i = 0; i < kKeyIdLength; ++i) loaded.keyId[i] = byteAt(offset++);
  }
  loaded.key = ByteBuffer(n);
  for (uint32_t i = 0; i < n; ++i) loaded.key[i] = byteAt(offset++);
  for (uint32_t i = 0; i < kIvLength; ++i) loaded.iv[i] = byteAt(offset++);
  return loaded;
}

}  // namespace

bool readFileKeyId(const std::string& encryptedPath, KeyId& id) {
  id = KeyId{};
  uint8_t head[2 + kKeyIdLength];
  const ssize_t got = readRegularFilePrefix(encryptedPath, head, sizeof head);
  if (got != static_cast<ssize_t>(sizeof head) || (head[1] & kStoredKeyIdFlags) != kStoredKeyIdFlags) {
    return false;
  }
  id = loadKeyId(head + 2);
  return !isZeroKeyId(id);
}

bool keyIdMismatch(const std::string& encryptedPath, const KeyId& keyFileId, KeyId& fileId) {
  if (!readFileKeyId(encryptedPath, fileId) || isZeroKeyId(keyFileId)) return false;
  uint8_t a[kKeyIdLength], b[kKeyIdLength];
  storeKeyId(fileId, a);
  storeKeyId(keyFileId, b);
  return std::memcmp(a, b, kKeyIdLength) != 0;
}

LoadedKey::~LoadedKey() {
  secureZero(keyId, sizeof keyId);
  secureZero(iv, sizeof iv);
}

uint32_t keyFileKeySize(uint64_t fileLength) {
  if (fileLength <= kOverhead || fileLength - kOverhead > kLargestUserKey) return 0;
  return static_cast<uint32_t>(fileLength - kOverhead);
}

bool isKeyFileName(const std::string& path) {
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".kvk") == 0;
}

bool WriteKeyFile(Host& host, const std::string& path, const uint8_t keyId[16], const uint8_t* key,
                  uint32_t n, const uint8_t iv[8]) {
  AtomicFile file;
  if (!file.open(path, 0600) || !file.write(keyId, kKeyIdLength) || (n != 0 && !file.write(key, n)) ||
      !file.write(iv, kIvLength) || !file.commit(true)) {
    file.abandon();
    showCannotOpen(host);
    return false;
  }
  return true;
}

ByteBuffer ReadKeyFile(Host& host, const std::string& path, uint32_t n, bool& opened) {
  opened = false;
  // n is a key size of at most a few dozen bytes; a count that would wrap
  // the buffer length is read as if no file had been found.
  if (n > UINT32_MAX - kOverhead) return ByteBuffer();
  ByteBuffer bytes(n + kOverhead);
  // Any file but a folder is read (a device gives the bytes it gives);
  // without blocking, so a FIFO picked by mistake cannot hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return bytes;
  }
  const ssize_t got = readUpTo(fd, bytes.data(), bytes.length());
  ::close(fd);
  if (got < 0) {
    secureZero(bytes.data(), bytes.length());
    showCannotOpen(host);
    return bytes;
  }
  opened = true;
  return bytes;
}

LoadedKey parseKeyFile(const ByteBuffer& bytes, uint32_t n) { return takeKey(bytes, n, true); }
LoadedKey parseRawKeyFile(const ByteBuffer& bytes, uint32_t n) { return takeKey(bytes, n, false); }

KeySearch FindKeyFile(const std::string& directoryText, const std::string& fileToDecrypt, std::string& found,
                      std::vector<std::string>& skipped) {
  const std::string pattern = directoryText + "*.kvk";
  const std::string directory = directoryPart(pattern);  // with its '/', or "" for the current directory
  const std::string namePattern = namePart(pattern);

  // The matching entries, in the order the directory lists them.
  std::vector<std::string> matches;
  if (DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      if (::fnmatch(namePattern.c_str(), entry->d_name, FNM_NOESCAPE) != 0) continue;
      // Directories match the pattern too, but are never candidates.
      matches.push_back(isDirectoryEntry(directory, *entry) ? std::string() : std::string(entry->d_name));
    }
    ::closedir(dir);
  }
  if (matches.empty()) return KeySearch::NoKeyFiles;

  uint8_t wanted[kKeyIdLength];
  {
    uint8_t head[2 + kKeyIdLength];
    if (!readFirstBytes(fileToDecrypt, head, sizeof head)) return KeySearch::Unreadable;
    std::memcpy(wanted, head + 2, kKeyIdLength);
  }
  for (const std::string& name : matches) {
    if (name.empty()) continue;  // a directory
    const std::string path = directory + name;
    uint8_t candidate[kKeyIdLength];
    // One bad key file must not hide the right one behind it.
    if (readRegularFilePrefix(path, candidate, sizeof candidate) < 0) {
      skipped.push_back(path);
      continue;
    }
    if (std::memcmp(candidate, wanted, kKeyIdLength) == 0) {
      found = path;
      return KeySearch::Found;
    }
  }
  return KeySearch::NoMatch;
}

}  // namespace kv
