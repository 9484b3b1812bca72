// What korvessan-cli does when something is wrong: wrong passphrases,
// damaged files, existing outputs, refused names, Ctrl-C, and the exit
// statuses that tell a script about it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "cli/cli_fixture.h"

namespace kv {
namespace {

using test::Bytes;
using test::readFile;

class CliFailures : public test::CliTest {
 protected:
  // A passphrase file `name`.kvp made from `name`.txt with passphrase "right".
  void encrypted(const std::string& name, const Bytes& content) {
    make(name + ".txt", content);
    passphraseFile("right", "right");
    ASSERT_EQ(cli({"encrypt", "--passphrase-file", "right", name + ".txt"}).status, 0);
  }
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(CliFailures, WrongPassphraseWritesNothing) {
  encrypted("letter", test::textBytes("dear"));
  std::filesystem::remove(dir.file("letter.txt"));
  passphraseFile("wrong", "wrong");
  const test::CliResult result = cli({"decrypt", "--passphrase-file", "wrong", "letter.kvp"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(contains(result.err, "korvessan-cli: letter.kvp: Invalid password.\n")) << result.err;
  EXPECT_FALSE(test::fileExists(dir.file("letter.txt")));
}

TEST_F(CliFailures, DamagedFileIsReportedAndTheOthersAreStillDone) {
  encrypted("good", test::randomBytes(300, 1));
  encrypted("bad", test::randomBytes(300, 2));
  std::filesystem::remove(dir.file("good.txt"));
  std::filesystem::remove(dir.file("bad.txt"));
  Bytes damaged = readFile(dir.file("bad.kvp"));
  damaged[damaged.size() / 2] ^= 0x01;
  make("bad.kvp", damaged);

  const test::CliResult result = cli({"decrypt", "--passphrase-file", "right", "bad.kvp", "good.kvp"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(contains(result.err, "korvessan-cli: bad.kvp: Invalid checksum. File may be corrupted.\n"))
      << result.err;
  EXPECT_FALSE(test::fileExists(dir.file("bad.txt")));
  EXPECT_EQ(readFile(dir.file("good.txt")), test::randomBytes(300, 1));
}

TEST_F(CliFailures, FailedFileMessagesLeaveOutTheQuestionWithoutATerminal) {
  passphraseFile("right", "right");
  const test::CliResult result = cli({"encrypt", "--passphrase-file", "right", "missing.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "korvessan-cli: missing.txt: cannot open it: No such file or directory\n");
  EXPECT_FALSE(contains(result.err, "Continue?"));
}

TEST_F(CliFailures, ExistingOutputIsReplacedOnlyWithForce) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  encrypted("notes", test::textBytes("the notes"));
  const Case cases[] = {
      {{"encrypt", "--passphrase-file", "right", "notes.txt"}, "notes.kvp"},
      {{"decrypt", "--passphrase-file", "right", "notes.kvp"}, "notes.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Bytes before = readFile(dir.file(c.output));
    const test::CliResult refused = cli(c.args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, c.output) && contains(refused.err, "-f")) << refused.err;
    EXPECT_EQ(readFile(dir.file(c.output)), before);

    make(c.output, test::textBytes("stale"));
    std::vector<std::string> forced = c.args;
    forced.insert(forced.begin() + 1, "-f");
    const test::CliResult replaced = cli(forced);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NE(readFile(dir.file(c.output)), test::textBytes("stale"));
  }
  EXPECT_EQ(readFile(dir.file("notes.txt")), test::textBytes("the notes"));
}

TEST_F(CliFailures, ARunsOwnFilesAreNeverReplacedEvenWithForce) {
  passphraseFile("right", "right");
  const Bytes content = test::textBytes("keep me");
  // Encrypting a file onto itself.
  make("self.kvp", content);
  const test::CliResult ontoItself =
      cli({"encrypt", "-f", "--passphrase-file", "right", "-o", "self.kvp", "self.kvp"});
  EXPECT_EQ(ontoItself.status, 1);
  EXPECT_TRUE(contains(ontoItself.err, "self.kvp")) << ontoItself.err;
  EXPECT_EQ(readFile(dir.file("self.kvp")), content);

  // Decrypting a file whose stored name is its own name.
  std::filesystem::create_directory(dir.file("out"));
  ASSERT_EQ(cli({"encrypt", "--passphrase-file", "right", "-o", "out/self.kvp", "self.kvp"}).status, 0);
  const Bytes encryptedFile = readFile(dir.file("out/self.kvp"));
  const test::CliResult ontoSource = cli({"decrypt", "-f", "--passphrase-file", "right", "out/self.kvp"});
  EXPECT_EQ(ontoSource.status, 1);
  EXPECT_EQ(readFile(dir.file("out/self.kvp")), encryptedFile);
}

// Even with -f an output replaces only a regular file: a FIFO at its path
// stays, and the file fails naming it.
TEST_F(CliFailures, ForceNeverReplacesAFifo) {
  encrypted("notes", test::textBytes("the notes"));
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
  std::filesystem::create_directory(dir.file("out"));
  ASSERT_EQ(::mkfifo(dir.file("out/notes.txt").c_str(), 0644), 0);
  const struct {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{"encrypt", "-f", "--passphrase-file", "right", "-o", "pipe", "notes.txt"}, "pipe"},
      {{"decrypt", "-f", "--passphrase-file", "right", "-d", "out", "notes.kvp"}, "out/notes.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const test::CliResult result = cli(c.args);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(contains(result.err, c.output + ": The output is not a regular file")) << result.err;
    struct stat st;
    ASSERT_EQ(::lstat(dir.file(c.output).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  EXPECT_EQ(test::entriesOf(dir.path()),
            (std::vector<std::string>{"notes.kvp", "notes.txt", "out", "pipe", "right"}));
  EXPECT_EQ(test::entriesOf(dir.file("out")), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(readFile(dir.file("notes.txt")), test::textBytes("the notes"));
}

TEST_F(CliFailures, AUserKeyFileFirstIsNotDecryptedWithAPassphrase) {
  make("a.txt", test::textBytes("a"));
  make("key.raw", test::randomBytes(56 + 8, 9));
  ASSERT_EQ(cli({"encrypt", "-m", "1", "-k", "key.raw", "a.txt"}).status, 0);
  std::filesystem::remove(dir.file("a.txt"));
  passphraseFile("right", "right");
  const test::CliResult result = cli({"decrypt", "--passphrase-file", "right", "a.kvp"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(contains(result.err, "korvessan-cli: a.kvp: This file is not encrypted with password.\n"))
      << result.err;
  EXPECT_FALSE(test::fileExists(dir.file("a.txt")));
}

// Another process reading the file (a window's encryption, say) keeps it
// from being wiped; it is told, and nothing of it changes.
TEST_F(CliFailures, AFileAnotherRunIsReadingIsNotWiped) {
  make("busy.txt", test::randomBytes(4000, 5));
  const int reader = ::open(dir.file("busy.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::flock(reader, LOCK_SH), 0);
  const test::CliResult result = cli({"wipe", "-y", "busy.txt"});
  ::close(reader);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(contains(result.err,
                       "busy.txt: Another run of Korvessan is reading or wiping the file, so it was "
                       "left untouched"))
      << result.err;
  EXPECT_EQ(readFile(dir.file("busy.txt")), test::randomBytes(4000, 5));
}

TEST_F(CliFailures, UsageErrorsExitWithTwo) {
  make("a.txt", test::textBytes("a"));
  make("b.txt", test::textBytes("b"));
  passphraseFile("right", "right");
  const std::vector<std::vector<std::string>> cases = {
      {"encrypt", "--no-such-option", "a.txt"},
      {"encrypt", "--passphrase-file", "right", "-o", "x.kvp", "a.txt", "b.txt"},
      {"encrypt", "--passphrase-file", "right", "-m", "aes-cbc", "a.txt"},
      {"encrypt", "--passphrase-file", "right", "-m", "21", "a.txt"},
      {"encrypt", "a.txt"},  // no terminal to ask for the passphrase
      {"encrypt", "--passphrase-file", "right", "-k", "key.kvk", "a.txt"},
      {"encrypt", "-k", "missing.kvk", "a.txt"},
      {"encrypt", "--passphrase-file", "right", "-d", "no-such-dir", "a.txt"},
      {"encrypt", "--passphrase-file", "empty", "a.txt"},
      {"keygen", "-o", "key.bin"},
      {"keygen", "-m", "cast-ecb", "-s", "17", "-o", "key.kvk"},
      {"settings", "Mode", "0"},
      {"frobnicate"},
  };
  make("empty", {});
  for (const auto& args : cases) {
    std::string line;
    for (const std::string& arg : args) line += arg + " ";
    SCOPED_TRACE(line);
    const test::CliResult result = cli(args);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_TRUE(contains(result.err, "korvessan-cli: ")) << result.err;
  }
  EXPECT_EQ(test::entriesOf(dir.path()), (std::vector<std::string>{"a.txt", "b.txt", "empty", "right"}));
}

TEST_F(CliFailures, AnEmptyPassphraseIsRefusedWithTheDialogsText) {
  make("a.txt", test::textBytes("a"));
  const test::CliResult result = cliWithFd3({"encrypt", "--passphrase-fd", "3", "a.txt"}, "\n");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "korvessan-cli: Please, enter your password.\n");
}

TEST_F(CliFailures, KeyFileOfAnotherSizeIsRefusedWithItsSize) {
  make("a.txt", test::textBytes("a"));
  make("short.kvk", test::randomBytes(16 + 10 + 8, 5));
  const test::CliResult result = cli({"encrypt", "-m", "blowfish-cbc", "-k", "short.kvk", "a.txt"});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(contains(result.err, "use -s 10")) << result.err;
  EXPECT_EQ(cli({"encrypt", "-m", "blowfish-cbc", "-k", "short.kvk", "-s", "10", "a.txt"}).status, 0);
}

// A run is still on a file this big for a while after its worker starts.
// The tests below pause the process at the moment they choose and send
// the signal while it is paused, so the signal lands there exactly.
constexpr size_t kLarge = test::inWorkSize(size_t{64} << 20, size_t{8} << 20);

TEST_F(CliFailures, CtrlCAbandonsTheFileInWork) {
  const Bytes content = test::randomBytes(kLarge, 6);
  make("big.bin", content);
  test::CliInput input;
  input.configHome = config.path();
  input.workingDirectory = dir.path();
  test::CliProcess process({"encrypt", "-z", "never", "--passphrase-fd", "3", "big.bin"}, input);
  ASSERT_TRUE(process.waitUntilCatchingInterrupt());
  process.finishFd3("patience\n");
  // A worker thread exists only while a file is in work.
  ASSERT_TRUE(process.waitUntilThreads(2));
  // Ctrl-C while it is paused there, with the file in work, comes first
  // when it resumes.
  ASSERT_TRUE(process.pause());
  ASSERT_FALSE(test::fileExists(dir.file("big.kvp"))) << "the file was done before Ctrl-C";
  process.interrupt();
  process.resume();
  const test::CliResult result = process.wait();
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_EQ(test::entriesOf(dir.path()), std::vector<std::string>{"big.bin"});
  EXPECT_EQ(readFile(dir.file("big.bin")), content);
}

// SIGTERM and SIGHUP stop a run as Ctrl-C does: the file in work is
// abandoned, and where its temporary file has a name (no unnamed files
// there) that name goes with it.
TEST_F(CliFailures, TerminationSignalsAbandonTheFileInWorkAsCtrlCDoes) {
  make("big.bin", test::randomBytes(kLarge, 7));
  passphraseFile("patience", "pass");
  ASSERT_EQ(cli({"encrypt", "-z", "never", "--passphrase-file", "pass", "big.bin"}).status, 0);
  std::filesystem::create_directory(dir.file("out"));
  const struct {
    int number;
    std::string name;
  } signals[] = {{SIGINT, "Ctrl-C"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& stop : signals) {
    SCOPED_TRACE(stop.name);
    test::CliInput input;
    input.configHome = config.path();
    input.workingDirectory = dir.path();
    input.withoutUnnamedFiles = true;
    test::CliProcess process({"decrypt", "--passphrase-file", "pass", "-d", "out", "big.kvp"}, input);
    // The plaintext's hidden file appears as the decryption starts.
    bool named = false;
    for (int attempt = 0; attempt < 10000 && !named; ++attempt) {
      const std::vector<std::string> names = test::entriesOf(dir.file("out"));
      named = !names.empty() && names[0].rfind(".kvtmp-", 0) == 0;
      if (!named) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(named);
    // The signal comes while the run is paused with its hidden file there.
    ASSERT_TRUE(process.pause());
    ASSERT_FALSE(test::fileExists(dir.file("out/big.bin"))) << "the file was done before " << stop.name;
    process.sendSignal(stop.number);
    process.resume();
    const test::CliResult result = process.wait();
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_TRUE(contains(result.err, "stopped by " + stop.name + ": 0 of 1 file(s) done")) << result.err;
    EXPECT_TRUE(test::entriesOf(dir.file("out")).empty());
  }
}

}  // namespace
}  // namespace kv
