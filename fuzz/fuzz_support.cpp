/*
 * Helpers shared by the fuzz targets and the corpus generator: a check that prints the failing
 * expression and aborts, scratch directories, whole-file write and read over raw descriptors, and
 * a trailer fixer. The settings home and the run directory are each made on the first call, kept
 * in file-scope strings and removed by an atexit handler. isolateSettings also points
 * XDG_CONFIG_HOME at its directory, so it has to run before anything reads or writes the settings.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "engine/job/job_settings.h"
#include "engine/ops/file_format.h"

namespace kv::fuzz {

void checkFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

std::string makeScratchDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or relative TMPDIR falls back to /tmp; mkdtemp fills the six X's in place, so on
  // success pattern is the created path.
  std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/kvfuzz-XXXXXX";
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

void removeTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

bool writeWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  while (size != 0) {
    const ssize_t n = ::write(fd, data, size);
    // A zero or negative count ends the loop as a failure, so a file that accepts nothing cannot
    // spin forever; a partial write advances and retries.
    if (n <= 0) {
      ok = false;
      break;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}

bool readWholeFileInto(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO reads as empty
  if (fd < 0) return false;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  // n is 0 only at end of file; a read error returns false, keeping what was appended.
  return n == 0;
}

namespace {
std::string settingsHome, runDir;
void removeSettingsHome() { removeTree(settingsHome); }
void removeRunDir() { removeTree(runDir); }
}  // namespace

const std::string& isolateSettings() {
  if (settingsHome.empty()) {
    settingsHome = makeScratchDir();
    if (settingsHome.empty()) checkFailed("a scratch directory for the settings", __FILE__, __LINE__);
    ::setenv("XDG_CONFIG_HOME", settingsHome.c_str(), 1);
    std::atexit(removeSettingsHome);
  }
  return settingsHome;
}

const std::string& runScratchDir() {
  if (runDir.empty()) {
    runDir = makeScratchDir();
    if (runDir.empty()) checkFailed("a scratch directory for the run", __FILE__, __LINE__);
    std::atexit(removeRunDir);
  }
  return runDir;
}

void skipSyncs(JobSettings& job) { job.syncOutputs = false; }

void fixTrailer(uint8_t* file, size_t size) {
  if (size < kTrailerLength) return;
  const uint32_t adler = adler32Update(1, file, size - kTrailerLength);
  for (uint32_t i = 0; i < kTrailerLength; ++i)
    file[size - kTrailerLength + i] = static_cast<uint8_t>(adler >> (8 * i));
}

}  // namespace kv::fuzz
