// Faults from outside while korvessan-cli works: a write that fails part
// way, a process killed outright, Ctrl-C at random moments. Whatever
// happens, the source stays as it was, and under the output's name there is
// either nothing or the complete file. Kills and Ctrl-C come at moments
// spread over the time a run takes here, and each test requires that some
// of them cut the work short.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "cli/cli_fixture.h"

namespace kv {
namespace {

using test::Bytes;
using test::readFile;

// Big enough that a run takes some hundreds of milliseconds to its output,
// so that the moments below land while the file is in work.
constexpr size_t kLarge = test::inWorkSize(size_t{32} << 20, size_t{8} << 20);

using Milliseconds = std::chrono::milliseconds;

// Four moments over a run whose output is complete `toOutput` after its
// worker starts: one at a random point of each stretch below, in random
// order. The first stretch is early enough to land while the file is in
// work even under load; the last reaches past the output's completion.
std::vector<Milliseconds> momentsAcross(Milliseconds toOutput, std::mt19937& random) {
  const double stretches[][2] = {{0.0, 0.2}, {0.2, 0.5}, {0.5, 0.8}, {0.8, 1.3}};
  std::vector<Milliseconds> moments;
  for (const auto& [from, to] : stretches) {
    std::uniform_real_distribution<double> fraction(from, to);
    moments.push_back(
        Milliseconds(static_cast<long>(fraction(random) * static_cast<double>(toOutput.count()))));
  }
  std::shuffle(moments.begin(), moments.end(), random);
  return moments;
}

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

  // How long a run of `args` takes from the moment its worker is in work
  // until `output` appears (complete, as it appears only then). The run is
  // killed then: what follows the output (a wipe) is not timed.
  Milliseconds timeToOutput(const std::vector<std::string>& args, const std::string& output) {
    auto process = startInWork(args);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::minutes(2);
    while (!test::fileExists(output) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(Milliseconds(1));
    }
    const auto taken = std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_TRUE(test::fileExists(output)) << "no output after " << taken.count() << " ms";
    process->kill();
    process->wait();
    return taken;
  }

  // Removes everything from the working directory but the passphrase file
  // and puts `content` back under big.bin.
  void startAfresh(const Bytes& content) {
    for (const auto& name : test::entriesOf(dir.path())) {
      if (name != "pass") std::filesystem::remove_all(dir.file(name));
    }
    make("big.bin", content);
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
  // The encrypted file to decrypt lies in a folder of its own, so that the
  // runs below write nothing beside it.
  std::filesystem::create_directory(dir.file("kept"));
  ASSERT_EQ(cli({"encrypt", "-z", "never", "--passphrase-file", "pass", "-d", "kept", "big.bin"}).status, 0);
  const std::string encrypted = dir.file("kept/big.kvp");
  const Bytes encryptedBytes = readFile(encrypted);

  const uint64_t partWay = 1u << 20;
  const struct {
    const char* what;
    std::vector<std::string> args;
    uint64_t limit;
    std::string notice;  // a line before the one about the output, naming the output too
  } cases[] = {
      {"encryption", {"encrypt", "-z", "never", "--passphrase-file", "pass", "big.bin"}, partWay, ""},
      {"encryption and wipe",
       {"encrypt", "-z", "never", "--wipe", "--passphrase-file", "pass", "big.bin"},
       partWay,
       ""},
      {"compressed encryption",
       {"encrypt", "-z", "always", "--passphrase-file", "pass", "big.bin"},
       partWay,
       ""},
      {"encryption, in the trailer",
       {"encrypt", "-z", "never", "--passphrase-file", "pass", "big.bin"},
       encryptedBytes.size() - 2,
       "korvessan-cli: big.kvp: Cannot write checksum for file\n"},
      {"decryption", {"decrypt", "--passphrase-file", "pass", "-d", "out", encrypted}, partWay, ""},
  };
  std::filesystem::create_directory(dir.file("out"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::CliInput in = input();
    in.fileSizeLimit = c.limit;
    const test::CliResult r = test::runCli(c.args, in);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("big."), std::string::npos) << r.err;
    // The line names the output it could not write, and the system's reason.
    EXPECT_NE(r.err.find(": cannot write "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << r.err;
    EXPECT_TRUE(c.notice.empty() || r.err.find(c.notice) != std::string::npos) << r.err;
    EXPECT_EQ(test::entriesOf(dir.path()), (std::vector<std::string>{"big.bin", "kept", "out", "pass"}));
    EXPECT_TRUE(test::entriesOf(dir.file("out")).empty());
    EXPECT_EQ(test::entriesOf(dir.file("kept")), std::vector<std::string>{"big.kvp"});
    EXPECT_EQ(readFile(dir.file("big.bin")), content);
    EXPECT_EQ(readFile(encrypted), encryptedBytes);
  }
}

TEST_F(CliFaults, AKilledRunLeavesTheSourceAndNoPartialOutput) {
  const Bytes content = test::randomBytes(kLarge, 32);
  make("big.bin", content);
  passphraseFile("steady");
  std::mt19937 random(20261215);

  const std::vector<std::string> encrypt = {"encrypt",         "-z", "never", "--wipe",
                                            "--passphrase-fd", "3",  "-f",    "big.bin"};
  const Milliseconds encryptTime = timeToOutput(encrypt, dir.file("big.kvp"));
  startAfresh(content);
  int interrupted = 0;
  for (const Milliseconds delay : momentsAcross(encryptTime, random)) {
    SCOPED_TRACE("encryption killed after " + std::to_string(delay.count()) + " of " +
                 std::to_string(encryptTime.count()) + " ms");
    auto process = startInWork(encrypt);
    std::this_thread::sleep_for(delay);
    process->kill();
    const test::CliResult r = process->wait();
    if (test::fileExists(dir.file("big.kvp"))) {
      // A late kill: the output is complete, and the wipe of the source
      // (which starts only then) may have been cut short. Start afresh.
      expectDecryptsTo("big.kvp", content);
      startAfresh(content);
    } else {
      // Nothing but the source, untouched: no temporary file either where
      // the file system allows unnamed files (else at most a hidden one).
      EXPECT_EQ(r.status, -1) << "the run ended by itself without an output: " << r.err;
      if (r.status == -1) ++interrupted;
      auto names = test::entriesOf(dir.path());
      if (!test::unnamedFilesSupported(dir.path()) && !names.empty() && names[0].rfind(".kvtmp-", 0) == 0)
        names.erase(names.begin());
      EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "pass"}));
      EXPECT_EQ(readFile(dir.file("big.bin")), content);
    }
  }
  RecordProperty("encryptionsKilledInWork", interrupted);
  EXPECT_GE(interrupted, 1) << "every encryption was complete before its kill";

  ASSERT_EQ(cli({"encrypt", "-z", "never", "--passphrase-file", "pass", "big.bin"}).status, 0);
  const Bytes encryptedBytes = readFile(dir.file("big.kvp"));
  std::filesystem::create_directory(dir.file("out"));
  const std::vector<std::string> decrypt = {"decrypt", "--passphrase-fd", "3", "-d", "out", "big.kvp"};
  const Milliseconds decryptTime = timeToOutput(decrypt, dir.file("out/big.bin"));
  std::filesystem::remove(dir.file("out/big.bin"));
  interrupted = 0;
  for (const Milliseconds delay : momentsAcross(decryptTime, random)) {
    SCOPED_TRACE("decryption killed after " + std::to_string(delay.count()) + " of " +
                 std::to_string(decryptTime.count()) + " ms");
    auto process = startInWork(decrypt);
    std::this_thread::sleep_for(delay);
    process->kill();
    const test::CliResult r = process->wait();
    auto out = test::entriesOf(dir.file("out"));
    if (!test::unnamedFilesSupported(dir.path()) && !out.empty() && out[0].rfind(".kvtmp-", 0) == 0) {
      std::filesystem::remove(dir.file("out/" + out[0]));
      out.erase(out.begin());
    }
    if (!out.empty()) {
      EXPECT_EQ(out, std::vector<std::string>{"big.bin"});
      EXPECT_EQ(readFile(dir.file("out/big.bin")), content);
      std::filesystem::remove(dir.file("out/big.bin"));
    } else {
      EXPECT_EQ(r.status, -1) << "the run ended by itself without an output: " << r.err;
      if (r.status == -1) ++interrupted;
    }
    EXPECT_EQ(readFile(dir.file("big.kvp")), encryptedBytes);
  }
  RecordProperty("decryptionsKilledInWork", interrupted);
  EXPECT_GE(interrupted, 1) << "every decryption was complete before its kill";
}

TEST_F(CliFaults, CtrlCAtRandomMomentsAbandonsOnlyTheFileInWork) {
  const Bytes content = test::randomBytes(kLarge, 33);
  make("big.bin", content);
  passphraseFile("steady");
  std::mt19937 random(1215);
  const std::vector<std::string> encrypt = {"encrypt",         "-z", "never",  "--wipe",
                                            "--passphrase-fd", "3",  "big.bin"};
  const Milliseconds encryptTime = timeToOutput(encrypt, dir.file("big.kvp"));
  startAfresh(content);
  int cancelled = 0;
  for (const Milliseconds delay : momentsAcross(encryptTime, random)) {
    SCOPED_TRACE("Ctrl-C after " + std::to_string(delay.count()) + " of " +
                 std::to_string(encryptTime.count()) + " ms");
    auto process = startInWork(encrypt);
    std::this_thread::sleep_for(delay);
    process->interrupt();
    const test::CliResult r = process->wait();
    if (!test::fileExists(dir.file("big.kvp"))) {
      // Cancelled: no output, the source untouched and not wiped.
      EXPECT_EQ(r.status, 2) << r.err;
      if (r.status == 2) ++cancelled;
      EXPECT_EQ(test::entriesOf(dir.path()), (std::vector<std::string>{"big.bin", "pass"}));
      EXPECT_EQ(readFile(dir.file("big.bin")), content);
    } else {
      // Ctrl-C came once the encrypted file was complete (during the wipe,
      // which it may cut short, or after): the output is whole.
      expectDecryptsTo("big.kvp", content);
      startAfresh(content);
    }
  }
  RecordProperty("encryptionsCancelled", cancelled);
  EXPECT_GE(cancelled, 1) << "every encryption was complete before its Ctrl-C";
}

}  // namespace
}  // namespace kv
