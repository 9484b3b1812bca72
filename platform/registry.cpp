#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/atomic_file.h"
#include "platform/regular_file.h"

namespace kv {

namespace {

// ---- Files ----

const char* hiveFileName(Hive hive) {
  switch (hive) {
    case Hive::CurrentUser: return "user.reg";
    case Hive::ClassesRoot: return "classes.reg";
    case Hive::LocalMachine: return "machine.reg";
  }
  return "user.reg";
}

// Reads at most kMaxHiveFileSize bytes of the hive. Returns 0 with the text
// (empty for a missing file), or the errno of the failure. Anything other
// than a regular file is refused rather than opened for reading, so a FIFO
// or device under the hive's name cannot block or flood the reader.
int readHiveText(const std::string& path, std::string& text) {
  text.clear();
  struct stat st {};
  int error = 0;
  const int fd = openRegularFile(path, st, error);
  if (fd < 0) return error == ENOENT ? 0 : error != 0 ? error : EINVAL;
  // Sized by the file, growing if it grows meanwhile, never past the limit
  // plus one byte (which tells an oversized file).
  const size_t limit = kMaxHiveFileSize + 1;
  text.resize(std::min<size_t>(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + 1, limit));
  size_t got = 0;
  while (true) {
    if (got == text.size()) {
      if (text.size() >= limit) break;
      text.resize(std::min(text.size() * 2, limit));
    }
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      text.clear();
      return err;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got > kMaxHiveFileSize) {
    // Over the limit: keep the whole lines within it, so a line cut in the
    // middle cannot pass for a shorter value.
    const size_t lastNewline = text.rfind('\n', kMaxHiveFileSize - 1);
    got = lastNewline == std::string::npos ? 0 : lastNewline + 1;
  }
  text.resize(got);
  return 0;
}

HiveContents loadHive(Hive hive, bool& ok) {
  std::string text;
  const std::string path = hiveFilePath(hive);
  ok = !path.empty() && readHiveText(path, text) == 0;
  return ok ? HiveContents::parse(text) : HiveContents();
}

// Creates `dir` and its missing parents with mode 0700.
bool ensureDirectory(const std::string& dir) {
  for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Holds an exclusive flock on the hive's lock file. The lock file is never
// replaced, unlike the hive itself, so every writer locks the same inode.
class HiveLock {
 public:
  explicit HiveLock(const std::string& lockPath) {
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~HiveLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

RegStatus modifyHive(Hive hive, const std::function<RegStatus(HiveContents&)>& change) {
  const std::string dir = registryDirectory();
  if (dir.empty() || !ensureDirectory(dir)) return RegStatus::Failed;
  const std::string path = dir + "/" + hiveFileName(hive);
  HiveLock lock(dir + "/." + hiveFileName(hive) + ".lock");
  if (!lock.held()) return RegStatus::Failed;

  std::string text;
  // A hive that exists but cannot be read is left alone rather than
  // replaced by one holding only this change.
  if (readHiveText(path, text) != 0) return RegStatus::Failed;
  HiveContents contents = HiveContents::parse(text);
  const RegStatus status = change(contents);
  if (status != RegStatus::Ok) return status;

  text = contents.serialize();
  if (text.size() > kMaxHiveFileSize) return RegStatus::Failed;
  AtomicFile file;
  if (!file.open(path, 0600) || !file.write(text.data(), text.size()) || !file.commit(true))
    return RegStatus::Failed;
  return RegStatus::Ok;
}

}  // namespace

// ---- Files ----

std::string registryDirectory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config != nullptr && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return std::string();
    base = std::string(home) + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") base.clear();
  return base + "/korvessan";
}

std::string hiveFilePath(Hive hive) {
  const std::string dir = registryDirectory();
  return dir.empty() ? std::string() : dir + "/" + hiveFileName(hive);
}

bool registryKeyExists(Hive hive, std::string_view keyPath) {
  bool ok = false;
  return loadHive(hive, ok).keyExists(keyPath);
}

RegStatus registryGetValue(Hive hive, std::string_view keyPath, std::string_view name, RegValue& value) {
  bool ok = false;
  const HiveContents contents = loadHive(hive, ok);
  if (!ok) return RegStatus::Failed;
  const RegValue* found = contents.findValue(keyPath, name);
  if (found == nullptr) return RegStatus::NotFound;
  value = *found;
  return RegStatus::Ok;
}

RegStatus registryQueryValue(Hive hive, std::string_view keyPath, std::string_view name, uint8_t* buffer,
                             uint32_t& size) {
  RegValue value;
  const RegStatus status = registryGetValue(hive, keyPath, name, value);
  if (status != RegStatus::Ok) return status;
  const uint32_t capacity = size;
  size = static_cast<uint32_t>(value.data.size());
  if (value.data.size() > capacity) return RegStatus::MoreData;
  if (!value.data.empty()) std::memcpy(buffer, value.data.data(), value.data.size());
  return RegStatus::Ok;
}

RegStatus registryCreateKey(Hive hive, std::string_view keyPath) {
  if (!HiveContents::isValidKeyPath(keyPath)) return RegStatus::InvalidArgument;
  return modifyHive(hive, [&](HiveContents& contents) { return contents.createKey(keyPath); });
}

RegStatus registrySetValues(Hive hive, std::string_view keyPath, const std::vector<RegWrite>& values,
                            bool createKey) {
  if (!HiveContents::isValidKeyPath(keyPath)) return RegStatus::InvalidArgument;
  for (const RegWrite& write : values) {
    if (!HiveContents::isValidValueName(write.name) || !HiveContents::isValidValue(write.value))
      return RegStatus::InvalidArgument;
  }
  return modifyHive(hive, [&](HiveContents& contents) {
    if (!createKey && !contents.keyExists(keyPath)) return RegStatus::NotFound;
    if (createKey) {
      const RegStatus created = contents.createKey(keyPath);
      if (created != RegStatus::Ok) return created;
    }
    for (const RegWrite& write : values) {
      const RegStatus status = contents.setValue(keyPath, write.name, write.value, true);
      if (status != RegStatus::Ok) return status;
    }
    return RegStatus::Ok;
  });
}

RegStatus registrySetValue(Hive hive, std::string_view keyPath, std::string_view name, const RegValue& value,
                           bool createKey) {
  return registrySetValues(hive, keyPath, {RegWrite{std::string(name), value}}, createKey);
}

RegStatus registryDeleteValue(Hive hive, std::string_view keyPath, std::string_view name) {
  return modifyHive(hive, [&](HiveContents& contents) { return contents.deleteValue(keyPath, name); });
}

RegStatus registryDeleteKey(Hive hive, std::string_view keyPath) {
  return modifyHive(hive, [&](HiveContents& contents) { return contents.deleteKey(keyPath); });
}

}  // namespace kv
