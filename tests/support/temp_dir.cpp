/*
 * Filesystem helpers for tests: a self-deleting temporary directory, whole-file read and write, an
 * existence check, an environment override for the settings folder, and a probe for O_TMPFILE
 * support.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kv::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvtest-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so the string holds the created name
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything removable again (tests make files read-only).
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The error-code overloads keep the destructor from throwing; a failure stops the walk, but
    // remove_all is still tried.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // In large reads: a byte at a time cost seconds per file under the
  // sanitizers.
  constexpr size_t kPiece = 1 << 20;
  Bytes bytes;
  for (;;) {
    const size_t had = bytes.size();
    bytes.resize(had + kPiece);
    in.read(reinterpret_cast<char*>(bytes.data() + had), kPiece);
    // Shrinks back to what was actually read: a 1.5 MiB file takes one full piece, then a 0.5 MiB
    // piece that hits end of file and ends the loop.
    bytes.resize(had + static_cast<size_t>(in.gcount()));
    if (!in) break;
  }
  // End of file also sets failbit, so only badbit marks a real read error.
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing; an error counts
  // as absent.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

ScopedConfigHome::ScopedConfigHome() {
  // The previous value is kept so the destructor can put it back, or unset the variable if there
  // was none.
  if (const char* old = ::getenv("XDG_CONFIG_HOME")) {
    hadOld_ = true;
    old_ = old;
  }
  ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
}

ScopedConfigHome::~ScopedConfigHome() {
  if (hadOld_) {
    ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

bool unnamedFilesSupported(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace kv::test
