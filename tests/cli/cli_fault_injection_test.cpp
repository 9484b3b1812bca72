// Faults from outside while korvessan-cli works: a write that fails part
// way, a process killed outright, Ctrl-C at random moments. Whatever
// happens, the source stays as it was, and under the output's name there is
// either nothing or the complete file.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "cli/cli_fixture.h"

namespace kv {
namespace {

using test::Bytes;
using test::readFile;

constexpr size_t kLarge = 32u << 20;

class CliFaults : public test::CliTest {
 protected:
  test::CliInput input() {
    test::CliInput in;
    in.configHome = config.path();
    in.workingDirectory = dir.path();
    return in;
  }

  // Starts a run whose passphrase comes on descriptor 3 and returns once its
  // worker thread is in work.
  std::unique_ptr<test::CliProcess> startInWork(const std::vector<std::string>& args) {
    auto process = std::make_unique<test::CliProcess>(args, input());
    EXPECT_TRUE(process->waitUntilCatchingInterrupt());
    process->finishFd3("steady\n");
    EXPECT_TRUE(process->waitUntilThreads(2));
    return process;
  }

  // The encrypted file decrypts back to `content` (checked in a scratch
  // folder so the working directory is left as it is).
  void expectDecryptsTo(const std::string& encrypted, const Bytes& content) {
    const std::string check = dir.file("check");
    std::filesystem::create_directory(check);
    const test::CliResult r = cli({"decrypt", "--passphrase-file", "pass", "-d", "check", encrypted});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto names = test::entriesOf(check);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(readFile(check + "/" + names[0]), content);
    std::filesystem::remove_all(check);
  }
};

TEST_F(CliFaults, AWriteThatFailsPartWayLeavesNothingAndNamesTheFile) {
  const Bytes content = test::randomBytes(4u << 20, 31);
  make("big.bin", content);
  passphraseFile("limits");
  ASSERT_EQ(cli({"encrypt", "-z", "never", "--passphrase-file", "pass", "-d", "..", "big.bin"}).status, 0);
  const std::string encrypted = dir.path() + "/../big.kvp";
  const Bytes encryptedBytes = readFile(encrypted);

  const struct {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"encryption", {"encrypt", "-z", "never", "--passphrase-file", "pass", "big.bin"}},
      {"encryption and wipe", {"encrypt", "-z", "never", "--wipe", "--passphrase-file", "pass", "big.bin"}},
      {"decryption", {"decrypt", "--passphrase-file", "pass", "-d", "out", encrypted}},
  };
  std::filesystem::create_directory(dir.file("out"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::CliInput in = input();
    in.fileSizeLimit = 1u << 20;
    const test::CliResult r = test::runCli(c.args, in);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("big."), std::string::npos) << r.err;
    EXPECT_EQ(test::entriesOf(dir.path()), (std::vector<std::string>{"big.bin", "out", "pass"}));
    EXPECT_TRUE(test::entriesOf(dir.file("out")).empty());
    EXPECT_EQ(readFile(dir.file("big.bin")), content);
    EXPECT_EQ(readFile(encrypted), encryptedBytes);
  }
  std::filesystem::remove(encrypted);
}

TEST_F(CliFaults, AKilledRunLeavesTheSourceAndNoPartialOutput) {
  const Bytes content = test::randomBytes(kLarge, 32);
  make("big.bin", content);
  passphraseFile("steady");
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> delayMs(0, 700);

  for (int round = 0; round < 4; ++round) {
    const int delay = delayMs(random);
    SCOPED_TRACE("encryption killed after " + std::to_string(delay) + " ms");
    auto process = startInWork({"encrypt", "-z", "never", "--wipe", "--passphrase-fd", "3", "-f", "big.bin"});
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    process->kill();
    process->wait();
    if (test::fileExists(dir.file("big.kvp"))) {
      // A late kill: the output is complete, and the wipe of the source
      // (which starts only then) may have been cut short. Start afresh.
      expectDecryptsTo("big.kvp", content);
      for (const auto& name : test::entriesOf(dir.path())) {
        if (name != "pass") std::filesystem::remove(dir.file(name));
      }
      make("big.bin", content);
    } else {
      // Nothing but the source, untouched: no temporary file either where
      // the file system allows unnamed files (else at most a hidden one).
      auto names = test::entriesOf(dir.path());
      if (!test::unnamedFilesSupported(dir.path()) && !names.empty() && names[0].rfind(".kvtmp-", 0) == 0)
        names.erase(names.begin());
      EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "pass"}));
      EXPECT_EQ(readFile(dir.file("big.bin")), content);
    }
  }

  ASSERT_EQ(cli({"encrypt", "-z", "never", "--passphrase-file", "pass", "big.bin"}).status, 0);
  const Bytes encryptedBytes = readFile(dir.file("big.kvp"));
  std::filesystem::create_directory(dir.file("out"));
  for (int round = 0; round < 4; ++round) {
    const int delay = delayMs(random);
    SCOPED_TRACE("decryption killed after " + std::to_string(delay) + " ms");
    auto process = startInWork({"decrypt", "--passphrase-fd", "3", "-d", "out", "big.kvp"});
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    process->kill();
    process->wait();
    auto out = test::entriesOf(dir.file("out"));
    if (!test::unnamedFilesSupported(dir.path()) && !out.empty() && out[0].rfind(".kvtmp-", 0) == 0) {
      std::filesystem::remove(dir.file("out/" + out[0]));
      out.erase(out.begin());
    }
    if (!out.empty()) {
      EXPECT_EQ(out, std::vector<std::string>{"big.bin"});
      EXPECT_EQ(readFile(dir.file("out/big.bin")), content);
      std::filesystem::remove(dir.file("out/big.bin"));
    }
    EXPECT_EQ(readFile(dir.file("big.kvp")), encryptedBytes);
  }
}

TEST_F(CliFaults, CtrlCAtRandomMomentsAbandonsOnlyTheFileInWork) {
  const Bytes content = test::randomBytes(kLarge, 33);
  make("big.bin", content);
  passphraseFile("steady");
  std::mt19937 random(1215);
  std::uniform_int_distribution<int> delayMs(0, 700);
  for (int round = 0; round < 4; ++round) {
    const int delay = delayMs(random);
    SCOPED_TRACE("Ctrl-C after " + std::to_string(delay) + " ms");
    auto process = startInWork({"encrypt", "-z", "never", "--wipe", "--passphrase-fd", "3", "big.bin"});
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    process->interrupt();
    const test::CliResult r = process->wait();
    if (!test::fileExists(dir.file("big.kvp"))) {
      // Cancelled: no output, the source untouched and not wiped.
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_EQ(test::entriesOf(dir.path()), (std::vector<std::string>{"big.bin", "pass"}));
      EXPECT_EQ(readFile(dir.file("big.bin")), content);
    } else {
      // Ctrl-C came once the encrypted file was complete (during the wipe,
      // which it may cut short, or after): the output is whole.
      expectDecryptsTo("big.kvp", content);
      for (const auto& name : test::entriesOf(dir.path())) {
        if (name != "pass") std::filesystem::remove(dir.file(name));
      }
      make("big.bin", content);
    }
  }
}

}  // namespace
}  // namespace kv
