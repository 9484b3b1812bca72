/*
 * Starts, waits for and stops processes on behalf of tests. startChild and runTool both go through
 * forkExec, which builds argv before forking. In the child, forkExec arranges a death signal tied
 * to the parent, redirects output and places a pipe at a fixed descriptor. startChild reads the
 * first line from that pipe within a deadline, while runTool collects standard output until end or
 * deadline and then reaps through waitForExit, falling back to stopChild. Child.pid is the shared
 * state: once it is reaped, waitForExit and stopChild set it to -1, so a later call to either does
 * nothing. processesOfRuntime scans /proc environments so that processes started indirectly can be
 * ended too.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/whole_files.h"

namespace kv::test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 so poll never gets a negative (infinite) timeout; once the deadline has passed,
// poll returns at once.
int millisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 0));
}

// Forks and execs `argv` with `lineFd` (if >= 0) and, if `outputFd` >= 0,
// standard output (and with `bothOutputs` standard error) on the given
// write ends. Everything the child needs is prepared before the fork: the
// test may have threads, so the child only calls async-signal-safe
// functions.
pid_t forkExec(const std::vector<std::string>& argv, int lineFd, int lineWriteFd, int outputFd,
               bool bothOutputs) {
  // Built in the parent because allocating after fork in a threaded process is not
  // async-signal-safe; the pointers stay valid because argv outlives the exec.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // If the parent died before prctl ran, the child has already been reparented and the death
  // signal would never come, so it quits instead.
  if (::getppid() != parent) ::_exit(126);
  if (outputFd >= 0) {
    ::dup2(outputFd, 1);
    if (bothOutputs) ::dup2(outputFd, 2);
  }
  if (lineFd >= 0) {
    // dup2 clears close-on-exec on the copy, but does nothing when both
    // numbers are the same.
    if (lineWriteFd == lineFd) {
      ::fcntl(lineFd, F_SETFD, 0);
    } else {
      ::dup2(lineWriteFd, lineFd);
    }
  }
  ::execvp(args[0], args.data());
  ::_exit(127);
}

}  // namespace

Child startChild(const std::vector<std::string>& argv, int lineFd, const std::string& outputFile,
                 int lineSeconds) {
  Child child;
  if (argv.empty()) return child;
  int outputFd = -1;
  if (!outputFile.empty()) {
    // O_APPEND lets several children share one log. O_CLOEXEC keeps the parent's copy out of other
    // children, while the child's dup2 copies at 1 and 2 survive exec.
    outputFd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (outputFd < 0) return child;
  }
  int pipeFds[2] = {-1, -1};
  if (lineFd >= 0 && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
    if (outputFd >= 0) ::close(outputFd);
    return child;
  }
  child.pid = forkExec(argv, lineFd, pipeFds[1], outputFd, true);
  if (outputFd >= 0) ::close(outputFd);
  if (lineFd < 0) return child;
  ::close(pipeFds[1]);
  if (child.pid < 0) {
    ::close(pipeFds[0]);
    return child;
  }
  std::string line;
  const auto deadline = Clock::now() + std::chrono::seconds(lineSeconds);
  pollfd wait{pipeFds[0], POLLIN, 0};
  // Stops at the first newline, when poll times out or fails, or at end of file. Example: if Xvfb
  // writes "5\n", firstLine becomes "5".
  while (line.find('\n') == std::string::npos && ::poll(&wait, 1, millisecondsLeft(deadline)) > 0) {
    char buffer[64];
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    line.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipeFds[0]);
  // Text without a newline, such as a child that died mid-line, leaves firstLine empty.
  if (line.find('\n') != std::string::npos) child.firstLine = line.substr(0, line.find('\n'));
  return child;
}

// Polls every 20 ms without blocking. ECHILD means the process is already reaped, so it is treated
// as ended. On timeout the pid is kept so the caller can still stop it.
int waitForExit(Child& child, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (child.pid > 0) {
    int status = 0;
    const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid || (done < 0 && errno == ECHILD)) {
      child.pid = -1;
      return status;
    }
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

void stopChild(Child& child, int graceSeconds) {
  if (child.pid <= 0) return;
  // Copied because waitForExit clears child.pid when it reaps.
  const pid_t pid = child.pid;
  ::kill(pid, SIGTERM);
  // A -1 with pid still set means the child outlived the grace period; SIGKILL cannot be caught,
  // so the blocking waitpid that follows ends.
  if (waitForExit(child, graceSeconds) == -1 && child.pid > 0) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    child.pid = -1;
  }
}

std::string runTool(const std::vector<std::string>& argv, int seconds, bool* ok) {
  // Cleared first so every early return reports failure.
  if (ok != nullptr) *ok = false;
  if (argv.empty()) return {};
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  Child child;
  // Standard error is not redirected and goes to the test's own error stream.
  child.pid = forkExec(argv, -1, -1, pipeFds[1], false);
  ::close(pipeFds[1]);
  if (child.pid < 0) {
    ::close(pipeFds[0]);
    return {};
  }
  std::string output;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  pollfd wait{pipeFds[0], POLLIN, 0};
  for (;;) {
    const int left = millisecondsLeft(deadline);
    if (left <= 0 || ::poll(&wait, 1, left) <= 0) break;
    char buffer[256];
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipeFds[0]);
  // The remaining time is in whole seconds, with a minimum of 1 so that a child that has just
  // closed its output gets time to exit. Example: 1400 ms left gives 1 s, and 300 ms left also
  // gives 1 s.
  const int status = waitForExit(child, std::max(millisecondsLeft(deadline) / 1000, 1));
  if (status == -1) stopChild(child);
  if (ok != nullptr) *ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return output;
}

Child startXServer(int width, int height) {
  // Xvfb writes the display number to descriptor 3 once it accepts clients.
  // Without -noreset it resets whenever its last client leaves, and a client
  // connecting just then is turned away.
  return startChild(
      {"Xvfb", "-displayfd", "3", "-screen", "0",
       std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"},
      3);
}

// /proc entries with all-digit names are processes. An environ file that cannot be read yields no
// lines, so that process is skipped. The match is on the environment the process was started with.
std::vector<pid_t> processesOfRuntime(const std::string& runtimeDir) {
  std::vector<pid_t> found;
  const std::string mark = "XDG_RUNTIME_DIR=" + runtimeDir;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == ::getpid()) continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    std::string variable;
    while (std::getline(in, variable, '\0')) {
      if (variable == mark) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

bool stopProcessesOfRuntime(const std::string& runtimeDir, int graceSeconds) {
  const auto killAfter = std::chrono::steady_clock::now() + std::chrono::seconds(graceSeconds);
  // At 50 ms per round, 20 rounds take about a second, so with graceSeconds 5 this allows about 7
  // seconds: SIGTERM for the first 5, then SIGKILL.
  for (int round = 0; round < 20 * (graceSeconds + 2); ++round) {
    const std::vector<pid_t> left = processesOfRuntime(runtimeDir);
    if (left.empty()) return true;
    const int signal = std::chrono::steady_clock::now() < killAfter ? SIGTERM : SIGKILL;
    for (const pid_t pid : left) ::kill(pid, signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return processesOfRuntime(runtimeDir).empty();
}

bool passLeakSuppressions(const std::string& path, const std::string& list) {
  if (!writeWhole(path, list)) return false;
  const char* lsan = std::getenv("LSAN_OPTIONS");
  // Appended after any existing options with ':', and placed in this process's environment so that
  // children forked later inherit it.
  const std::string options =
      (lsan != nullptr && *lsan != '\0' ? std::string(lsan) + ":" : std::string()) + "suppressions=" + path;
  return ::setenv("LSAN_OPTIONS", options.c_str(), 1) == 0;
}

std::string waitStatusText(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  // Neither exited nor signalled, such as a stopped child: the raw number is shown.
  return "wait status " + std::to_string(status);
}

}  // namespace kv::test
