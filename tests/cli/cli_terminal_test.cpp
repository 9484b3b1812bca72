// korvessan-cli on a terminal: the passphrase asked without echo with the
// dialog's checks, and the question for an existing output.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "cli/cli_fixture.h"

extern char** environ;

namespace kv {
namespace {

using test::readFile;

// One run of korvessan-cli with a pseudo-terminal as its standard input,
// output and error, driven like a person at the keyboard.
class PtyRun {
 public:
  PtyRun(const std::vector<std::string>& args, const std::string& workingDirectory,
         const std::string& configHome) {
    std::vector<std::string> argStrings = {KV_CLI_BINARY};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + configHome, "TERM=dumb"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string directory = workingDirectory;

    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) == 0) ::execve(KV_CLI_BINARY, argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~PtyRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  // Reads until `text` has appeared since the last call; false after a
  // few seconds without it.
  bool expect(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
      if (const size_t at = pending_.find(text); at != std::string::npos) {
        pending_.erase(0, at + text.size());
        return true;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      struct pollfd ready {
        master_, POLLIN, 0
      };
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;  // the program ended
      pending_.append(buffer, static_cast<size_t>(n));
      transcript_.append(buffer, static_cast<size_t>(n));
    }
  }
  void type(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  int exitStatus() {
    while (expect("\x01never\x01")) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& transcript() const { return transcript_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string pending_;
  std::string transcript_;
};

class CliTerminal : public test::CliTest {};

TEST_F(CliTerminal, PassphraseIsAskedWithoutEchoUntilItPassesTheDialogsChecks) {
  make("diary.txt", test::textBytes("dear diary"));
  PtyRun run({"encrypt", "diary.txt"}, dir.path(), config.path());
  ASSERT_TRUE(run.expect("Enter passphrase: "));
  run.type("Sesame");
  ASSERT_TRUE(run.expect("Verify passphrase: "));
  run.type("sesame");
  ASSERT_TRUE(run.expect("korvessan-cli: Wrong verify passphrase. Try again."));
  ASSERT_TRUE(run.expect("Enter passphrase: "));
  run.type("");
  ASSERT_TRUE(run.expect("Verify passphrase: "));
  run.type("");
  ASSERT_TRUE(run.expect("korvessan-cli: Please, enter your password."));
  ASSERT_TRUE(run.expect("Enter passphrase: "));
  run.type("Sesame");
  ASSERT_TRUE(run.expect("Verify passphrase: "));
  run.type("Sesame");
  EXPECT_EQ(run.exitStatus(), 0) << run.transcript();
  EXPECT_EQ(run.transcript().find("esame"), std::string::npos) << run.transcript();

  passphraseFile("Sesame");
  std::filesystem::remove(dir.file("diary.txt"));
  ASSERT_EQ(cli({"decrypt", "--passphrase-file", "pass", "diary.kvp"}).status, 0);
  EXPECT_EQ(readFile(dir.file("diary.txt")), test::textBytes("dear diary"));
}

TEST_F(CliTerminal, AnExistingOutputAsksForAnotherName) {
  make("song.txt", test::textBytes("la la"));
  make("song.kvp", test::textBytes("an older song"));
  passphraseFile("tune");
  PtyRun run({"encrypt", "--passphrase-file", "pass", "song.txt"}, dir.path(), config.path());
  ASSERT_TRUE(run.expect("song.kvp: exists (use -f to replace it)"));
  ASSERT_TRUE(run.expect("New name (an empty line skips the file): "));
  run.type("song.kvp");
  ASSERT_TRUE(run.expect("song.kvp exists. Replace it? (y/n) "));
  run.type("n");
  ASSERT_TRUE(run.expect("New name (an empty line skips the file): "));
  // The file being encrypted is refused as a name, saying why.
  run.type("song.txt");
  ASSERT_TRUE(run.expect("song.txt exists. Replace it? (y/n) "));
  run.type("y");
  ASSERT_TRUE(run.expect("song.txt: is an input or an output of this run and is not replaced"));
  ASSERT_TRUE(run.expect("New name (an empty line skips the file): "));
  run.type("other.kvp");
  EXPECT_EQ(run.exitStatus(), 0) << run.transcript();
  EXPECT_EQ(readFile(dir.file("song.kvp")), test::textBytes("an older song"));
  EXPECT_EQ(readFile(dir.file("song.txt")), test::textBytes("la la"));
  EXPECT_TRUE(test::fileExists(dir.file("other.kvp")));
}

// A decrypted output that cannot be created (its name, given at the
// question, goes through a file as if it were a folder): the notice names
// that output, and the line after it the encrypted file and the reason.
TEST_F(CliTerminal, AnOutputThatCannotBeCreatedIsNamedOnItsNotice) {
  make("song.txt", test::textBytes("la la"));
  passphraseFile("tune");
  ASSERT_EQ(cli({"encrypt", "--passphrase-file", "pass", "song.txt"}).status, 0);
  PtyRun run({"decrypt", "--passphrase-file", "pass", "song.kvp"}, dir.path(), config.path());
  ASSERT_TRUE(run.expect("song.txt: exists (use -f to replace it)"));
  ASSERT_TRUE(run.expect("New name (an empty line skips the file): "));
  run.type("song.txt/inside.txt");
  ASSERT_TRUE(run.expect("korvessan-cli: song.txt/inside.txt: Cannot open file.")) << run.transcript();
  ASSERT_TRUE(run.expect("korvessan-cli: song.kvp: cannot write song.txt/inside.txt: " +
                         std::string(std::strerror(ENOTDIR))))
      << run.transcript();
  EXPECT_EQ(run.exitStatus(), 1) << run.transcript();
  EXPECT_EQ(test::entriesOf(dir.path()), (std::vector<std::string>{"pass", "song.kvp", "song.txt"}));
  EXPECT_EQ(readFile(dir.file("song.txt")), test::textBytes("la la"));
}

TEST_F(CliTerminal, WipeConfirmationAsksAboutTheFileCountAndNoKeepsTheFiles) {
  make("a", test::textBytes("a"));
  make("b", test::textBytes("b"));
  PtyRun run({"wipe", "a", "b"}, dir.path(), config.path());
  ASSERT_TRUE(run.expect("Are you sure you want to wipe 2 file(s)? (y/n) "));
  run.type("n");
  EXPECT_EQ(run.exitStatus(), 2);
  EXPECT_EQ(test::entriesOf(dir.path()), (std::vector<std::string>{"a", "b"}));
}

// A folder run counts the bytes of every file under it in the progress
// line, and the wipe's question names the folder.
TEST_F(CliTerminal, AFolderRunCountsItsBytesAndTheWipeAsksAboutTheFolder) {
  std::filesystem::create_directories(dir.file("docs/sub"));
  make("docs/a.txt", test::randomBytes(3000, 1));
  make("docs/sub/b.txt", test::randomBytes(70000, 2));
  passphraseFile("pw");
  {
    PtyRun run({"encrypt", "-R", "--passphrase-file", "pass", "docs"}, dir.path(), config.path());
    ASSERT_TRUE(run.expect(" of 71 KiB, Encrypting... docs/"));
    ASSERT_TRUE(run.expect("korvessan-cli: 2 files done, 0 skipped, 0 failed"));
    EXPECT_EQ(run.exitStatus(), 0) << run.transcript();
  }
  PtyRun run({"wipe", "-R", "docs"}, dir.path(), config.path());
  ASSERT_TRUE(run.expect("Are you sure you want to wipe 4 file(s)?"));
  ASSERT_TRUE(run.expect("4 files under docs"));
  ASSERT_TRUE(run.expect("Wiped files cannot be recovered. (y/n) "));
  run.type("n");
  EXPECT_EQ(run.exitStatus(), 2);
  EXPECT_TRUE(test::fileExists(dir.file("docs/sub/b.txt")));
}

// A failed file asks whether to go on only while files remain: No stops
// the run there; the last file's failure is told and nothing is asked. (A
// file with a second name is never wiped.)
TEST_F(CliTerminal, AFailureAsksWhetherToContinueOnlyWhileFilesRemain) {
  make("linked", test::textBytes("shared"));
  ASSERT_EQ(::link(dir.file("linked").c_str(), dir.file("other name").c_str()), 0);
  make("b", test::textBytes("b"));
  {
    PtyRun run({"wipe", "-y", "linked", "b"}, dir.path(), config.path());
    ASSERT_TRUE(run.expect("linked: Cannot wipe the file"));
    ASSERT_TRUE(run.expect("Continue? (y/n) "));
    run.type("n");
    EXPECT_NE(run.exitStatus(), 0);
    EXPECT_TRUE(test::fileExists(dir.file("b")));
  }
  PtyRun run({"wipe", "-y", "b", "linked"}, dir.path(), config.path());
  ASSERT_TRUE(run.expect("linked: Cannot wipe the file"));
  EXPECT_EQ(run.exitStatus(), 1);
  EXPECT_EQ(run.transcript().find("Continue?"), std::string::npos) << run.transcript();
  EXPECT_EQ(test::entriesOf(dir.path()), (std::vector<std::string>{"linked", "other name"}));
}

}  // namespace
}  // namespace kv
