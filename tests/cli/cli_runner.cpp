/*
 * Starts korvessan-cli with posix_spawn, connecting its standard input, output, error and
 * descriptor 3 to pipes, and collects what it writes and how it ended. The constructor builds the
 * environment and argument list, spawns the child, writes all of standard input and closes it, and
 * either serves descriptor 3 at once or leaves it open for finishFd3. A test may then signal, stop
 * or resume the child, or poll /proc for its state. wait() drains both output pipes to EOF before
 * it reaps the child. pause() can reap a child that had already ended, so it keeps that status in
 * ended_, which wait() and the signal methods read.
 */
#include "cli/cli_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace kv::test {

namespace {

// O_CLOEXEC keeps every pipe end out of the child. The spawn's dup2 actions give it only
// descriptors 0 to 3, and those copies do not carry the flag.
void makePipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
}

// Writes all of text, retrying after short writes and EINTR. Any other failure, such as EPIPE once
// the child has closed its end, ends the write quietly.
void writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the child went away; its result tells
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// SIGPIPE is ignored first, so a write to a child that stopped reading fails with EPIPE instead of
// killing the test process.
CliProcess::CliProcess(const std::vector<std::string>& args, const CliInput& input) {
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2], fd3[2];
  makePipe(in);
  makePipe(out);
  makePipe(err);
  makePipe(fd3);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_adddup2(&actions, fd3[0], 3);
  if (!input.workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, input.workingDirectory.c_str());
  }

  // The child gets the test's environment with any XDG_CONFIG_HOME replaced by input.configHome.
  // 16 is the length of that name plus its equals sign.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0) env.emplace_back(*e);
  }
  env.push_back("XDG_CONFIG_HOME=" + input.configHome);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = {KV_CLI_BINARY};
  // Placed in front, the wrapper becomes argv[0], and argv[0] is also the path posix_spawn runs
  // below. The wrapper is therefore the program spawned, with the CLI binary as its first
  // argument.
  if (input.withoutUnnamedFiles) argStrings.insert(argStrings.begin(), KV_WITHOUT_UNNAMED_FILES);
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child inherits resource limits and ignored signals; the test
  // process takes them back right after the spawn.
  struct rlimit oldLimit {};
  struct sigaction oldXfsz {};
  if (input.fileSizeLimit) {
    ::getrlimit(RLIMIT_FSIZE, &oldLimit);
    struct rlimit limit = oldLimit;
    limit.rlim_cur = *input.fileSizeLimit;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &oldXfsz);
  }
  const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  if (input.fileSizeLimit) {
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    ::sigaction(SIGXFSZ, &oldXfsz, nullptr);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::close(fd3[0]);
  // The child's pipe ends are closed before this check, so EOF on the test's ends depends on the
  // child alone.
  if (spawned != 0) throw std::runtime_error(std::strerror(spawned));
  out_ = out[0];
  err_ = err[0];
  fd3_ = fd3[1];
  // Standard input is written completely and then closed before the constructor returns, so the
  // child reads EOF after it.
  writeAll(in[1], input.standardInput);
  ::close(in[1]);
  // Without fd3, descriptor 3 stays open until finishFd3 or wait() closes it.
  if (input.fd3) finishFd3(*input.fd3);
}

// A child that was never waited for is killed and reaped here, so no zombie outlives the object.
// After wait(), pid_ is -1 and nothing is sent.
CliProcess::~CliProcess() {
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {out_, err_, fd3_}) {
    if (fd >= 0) ::close(fd);
  }
}

// Calls after the first do nothing, since fd3_ is -1 by then.
void CliProcess::finishFd3(const std::string& text) {
  if (fd3_ < 0) return;
  writeAll(fd3_, text);
  ::close(fd3_);
  fd3_ = -1;
}

// A process that pause() found ended is reaped already: its id may be
// another's by now.
void CliProcess::interrupt() { sendSignal(SIGINT); }
void CliProcess::sendSignal(int number) {
  if (!ended_) ::kill(pid_, number);
}
void CliProcess::kill() { sendSignal(SIGKILL); }

// waitpid with WUNTRACED reports either the stop or the end. An ended child is reaped by this very
// call, so its status is kept in ended_ for wait().
bool CliProcess::pause() {
  if (ended_) return false;
  ::kill(pid_, SIGSTOP);
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(pid_, &status, WUNTRACED)) < 0 && errno == EINTR) {
  }
  if (waited == pid_ && WIFSTOPPED(status)) return true;
  ended_ = waited == pid_ ? status : 0;
  return false;
}

void CliProcess::resume() {
  if (!ended_) ::kill(pid_, SIGCONT);
}

bool CliProcess::waitForStatus(const std::string& field, bool (*ready)(const std::string& value, int arg),
                               int arg) {
  // 2,000 tries 5 ms apart make up the ten-second limit. A status file that cannot be read simply
  // counts as not ready.
  for (int attempt = 0; attempt < 2000; ++attempt) {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.compare(0, field.size(), field) == 0 && ready(line.substr(field.size()), arg)) return true;
    }
    ::usleep(5000);
  }
  return false;
}

bool CliProcess::waitUntilCatchingInterrupt() {
  return waitForStatus(
      "SigCgt:",
      [](const std::string& mask, int) {
        // SigCgt is a hex mask with bit n-1 set for each caught signal n. SIGINT is 2, so a mask
        // such as 0000000000000002 means it is caught.
        return (std::stoull(mask, nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
      },
      0);
}

bool CliProcess::waitUntilThreads(int threads) {
  return waitForStatus(
      "Threads:", [](const std::string& count, int wanted) { return std::stoi(count) >= wanted; }, threads);
}

CliResult CliProcess::wait() {
  // Descriptor 3 is closed first, so a child blocked reading it is not left waiting while this
  // call waits for its output.
  finishFd3("");
  CliResult result;
  struct pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  // Both pipes are drained together until each reaches EOF, so a child filling one pipe is not
  // blocked while the other is read. A hang-up also shows in revents and ends in a zero-length
  // read.
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        (i == 0 ? out_ : err_) = -1;
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  // A child already reaped by pause() must not be waited for again, so its saved status is used
  // instead.
  if (ended_) {
    status = *ended_;
  } else {
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ended_.reset();
  pid_ = -1;
  // A normal exit gives its exit code; a death by signal gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

CliResult runCli(const std::vector<std::string>& args, const CliInput& input) {
  CliProcess process(args, input);
  return process.wait();
}

}  // namespace kv::test
