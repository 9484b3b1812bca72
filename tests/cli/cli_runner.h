#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::test {

// What a run of korvessan-cli left: its exit status (-1 when a signal ended
// it) and everything it wrote.
struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

struct CliInput {
  std::string configHome;          // XDG_CONFIG_HOME of the run (required)
  std::string workingDirectory;    // "" keeps the test's
  std::string standardInput;       // written to its standard input, then closed
  std::optional<std::string> fd3;  // served on descriptor 3 (--passphrase-fd 3)
  // A limit on the size of any file the run writes (RLIMIT_FSIZE), with
  // SIGXFSZ ignored so that a write past it fails with EFBIG.
  std::optional<uint64_t> fileSizeLimit;
  // Runs it where no file system holds unnamed files (O_TMPFILE), so that
  // its outputs in progress have hidden names.
  bool withoutUnnamedFiles = false;
};

// A running korvessan-cli with its standard streams on pipes.
class CliProcess {
 public:
  CliProcess(const std::vector<std::string>& args, const CliInput& input);
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // Writes what descriptor 3 should read and closes it.
  void finishFd3(const std::string& text);
  void interrupt();  // Ctrl-C
  void kill();       // SIGKILL: no chance to clean up
  void sendSignal(int number);
  // Stops the process (SIGSTOP) and returns once it is stopped: from then
  // on it changes nothing until resume(), so a test can look at its files
  // and decide what to send it at that exact point. False when the process
  // had ended already (wait() still gives its result).
  bool pause();
  void resume();  // SIGCONT: a signal sent while it was paused comes first
  // Waits (up to ten seconds) until the process catches Ctrl-C, or until it
  // runs `threads` threads; false when that did not happen.
  bool waitUntilCatchingInterrupt();
  bool waitUntilThreads(int threads);
  CliResult wait();

 private:
  // The line of /proc/PID/status that starts with `field`, polled until
  // `ready` accepts it.
  bool waitForStatus(const std::string& field, bool (*ready)(const std::string& value, int arg), int arg);

  pid_t pid_ = -1;
  std::optional<int> ended_;  // its wait status, when pause() found it ended
  int out_ = -1;
  int err_ = -1;
  int fd3_ = -1;
};

// Runs korvessan-cli to its end.
CliResult runCli(const std::vector<std::string>& args, const CliInput& input);

}  // namespace kv::test
