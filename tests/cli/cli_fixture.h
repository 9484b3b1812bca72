#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "support/temp_dir.h"

namespace kv::test {

// A fresh working directory and settings folder for each test, and
// korvessan-cli run inside them.
class CliTest : public testing::Test {
 protected:
  CliResult cli(const std::vector<std::string>& args, const std::string& standardInput = "") {
    CliInput input;
    input.configHome = config.path();
    input.workingDirectory = dir.path();
    input.standardInput = standardInput;
    return runCli(args, input);
  }
  // Runs with the passphrase served on descriptor 3.
  CliResult cliWithFd3(const std::vector<std::string>& args, const std::string& fd3) {
    CliInput input;
    input.configHome = config.path();
    input.workingDirectory = dir.path();
    input.fd3 = fd3;
    return runCli(args, input);
  }
  std::string make(const std::string& name, const Bytes& content) {
    writeFile(dir.file(name), content);
    return dir.file(name);
  }
  std::string makeText(const std::string& name, const std::string& text) {
    return make(name, Bytes(text.begin(), text.end()));
  }
  // A passphrase file as an editor leaves it: the passphrase and a line feed.
  std::string passphraseFile(const std::string& passphrase, const std::string& name = "pass") {
    return makeText(name, passphrase + "\n");
  }

  TempDir dir;
  TempDir config;
};

// Whether korvessan-cli (built as the tests are) runs with sanitizers,
// which make it several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// The size of a file whose encryption or decryption keeps a run on it for
// some hundreds of milliseconds after its worker starts: time for a test
// to send a signal while it is in work. `plain` is for a build without
// sanitizers; the sanitizers' slower binaries take a quarter of it or less.
inline constexpr size_t inWorkSize(size_t plain, size_t sanitized) {
  return kSanitizedBuild ? sanitized : plain;
}

inline Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The names in a directory, sorted.
inline std::vector<std::string> entriesOf(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kv::test
