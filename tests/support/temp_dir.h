#pragma once

#include <string>
#include <vector>

#include "support/hex.h"

namespace kv::test {

// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes. path() ends without '/'.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Names of the entries (no "." or ".."), sorted.
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
bool fileExists(const std::string& path);
// True when `dir`'s file system can hold unnamed files (O_TMPFILE), so that
// outputs in progress there have no name at all.
bool unnamedFilesSupported(const std::string& dir);

// Points XDG_CONFIG_HOME at a temporary folder for the object's lifetime,
// so tests never touch the real user's settings.
class ScopedConfigHome {
 public:
  ScopedConfigHome();
  ~ScopedConfigHome();
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace kv::test
