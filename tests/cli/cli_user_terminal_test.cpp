// korvessan-cli on a terminal, for what only a terminal shows: the wipe's
// confirmation and the count of files it names.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "cli/cli_fixture.h"

namespace kv {
namespace {

// korvessan-cli with a pseudo-terminal as its standard streams.
class Pty {
 public:
  // argv and envp are built before forkpty, so the child only has to chdir and execve. The
  // environment holds just these two variables, and TERM=dumb keeps terminal control sequences out
  // of the output that is matched. The child runs _exit(127) if chdir or execve fails, so it never
  // goes back into the test runner.
  Pty(const std::vector<std::string>& args, const std::string& workingDirectory,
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
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (::chdir(workingDirectory.c_str()) == 0) ::execve(KV_CLI_BINARY, argv.data(), envp.data());
      ::_exit(127);
    }
  }
  // Kills and reaps a child that is still running. exitStatus sets pid_ to -1 once it has reaped
  // the child, so this step does nothing after a normal exit.
  ~Pty() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  // Reads until `text` appears; false after ten seconds without it or
  // when the program ended.
  bool expect(const std::string& text) {
    // One deadline covers the whole wait, and each poll is given only the time that is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen_.find(text) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      struct pollfd ready {
        master_, POLLIN, 0
      };
      // A poll timeout or error goes back to the top of the loop, where the deadline check ends
      // it.
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      // A read that returns 0 or fails means the program's side of the terminal is closed.
      if (n <= 0) return false;
      seen_.append(buffer, static_cast<size_t>(n));
    }
    // Consumes output up to and including the match, so a later expect of the same text needs new
    // output.
    seen_.erase(0, seen_.find(text) + text.size());
    return true;
  }
  void type(const std::string& line) {
    const std::string text = line + "\n";
    // The newline ends the line, as Enter would on the terminal.
    ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  int exitStatus() {
    // Waits for text that is never printed, which drains output until the program closes the
    // terminal or ten seconds pass. Reading keeps a full terminal buffer from blocking the child
    // before waitpid.
    while (expect("\x01never\x01")) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // -1 when the child did not exit normally, for example when it was killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string seen_;
};

class CliUserTerminal : public test::CliTest {};

TEST_F(CliUserTerminal, TheWipesQuestionCountsTheFilesItsPatternsMatch) {
  struct Case {
    std::vector<std::string> paths;
    int count;
  };
  const Case cases[] = {
      {{"w/*"}, 3},  // not .hidden, not the folder
      {{"w/?.txt", "w/c.bin"}, 3},
      {{"w/*.txt", "w/sub"}, 2},  // the folder is refused
  };
  for (const Case& c : cases) {
    std::filesystem::create_directories(dir.file("w/sub"));
    // Rebuilt on each pass; answering "n" must leave everything in place anyway.
    for (const std::string name : {".hidden", "a.txt", "b.txt", "c.bin"}) makeText("w/" + name, name);
    std::vector<std::string> args = {"wipe"};
    args.insert(args.end(), c.paths.begin(), c.paths.end());
    SCOPED_TRACE(c.paths[0]);
    Pty run(args, dir.path(), config.path());
    ASSERT_TRUE(run.expect("Are you sure you want to wipe " + std::to_string(c.count) + " file(s)? (y/n) "));
    run.type("n");
    // Declining the question exits with status 2.
    EXPECT_EQ(run.exitStatus(), 2);
    EXPECT_EQ(test::entriesOf(dir.file("w")),
              (std::vector<std::string>{".hidden", "a.txt", "b.txt", "c.bin", "sub"}));
  }
}

}  // namespace
}  // namespace kv
