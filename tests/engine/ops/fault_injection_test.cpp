// Faults in the middle of an encryption or a decryption, through the whole
// engine: a write that fails part-way (the file-size limit), a process
// killed outright, and Cancel at random points. After each, the source is
// as it was, nothing incomplete sits under the output's name, a clean
// failure leaves no temporary file and names the file to the person.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/cipher/cipher_id.h"
#include "engine/job/file_task.h"
#include "engine/job/operation_code.h"
#include "engine/settings/settings.h"
#include "support/expected_messages.h"
#include "support/job_runner.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::Bytes;
using test::JobRequest;
using test::readFile;

constexpr const char* kTemporaryPrefix = ".kvtmp-";

bool isTemporary(const std::string& name) { return name.rfind(kTemporaryPrefix, 0) == 0; }

// The parent's end of a forked child that runs one job.
struct Child {
  pid_t pid = -1;
  int pipe = -1;  // what the child reports: message texts or percents

  // Waits for the child; returns its wait status.
  int wait() {
    if (pipe >= 0) ::close(pipe);
    pipe = -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }
};

// Forks a child that runs `body` with the write end of a pipe and exits
// with its result, bypassing the test framework's exit handlers.
Child forkChild(const std::function<int(int)>& body) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  Child child;
  child.pid = ::fork();
  if (child.pid < 0) throw std::runtime_error("fork failed");
  if (child.pid == 0) {
    ::close(fds[0]);
    const int result = body(fds[1]);
    ::_exit(result);
  }
  ::close(fds[1]);
  child.pipe = fds[0];
  return child;
}

void writeAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string readAll(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

class FaultInjection : public testing::Test {
 protected:
  // Wiping is on, so a fault that let the source be wiped would show.
  void SetUp() override {
    ASSERT_TRUE(writeEncryptionPageSettings(2, /*wipe=*/1));
    ASSERT_TRUE(writeGeneralPageSettings(200, 1, /*compress=*/0, /*overwrite=*/0, 1));
  }

  static JobRequest request(int op, uint8_t method) {
    JobRequest r;
    r.op = op;
    r.method = method;
    r.passphrase = "fault passphrase";
    if (op == EncryptWithPassword) r.outputName = "data.kvp";
    return r;
  }

  // A source file and, for decryptions, its encrypted file.
  void prepare(size_t size, uint32_t seed) {
    original = test::randomBytes(size, seed);
    test::writeFile(plainPath, original);
  }
  void prepareEncrypted(size_t size, uint32_t seed, uint8_t method) {
    prepare(size, seed);
    ASSERT_TRUE(writeEncryptionPageSettings(2, /*wipe=*/0));
    test::ScriptedHost host;
    ASSERT_EQ(test::runJob(host, {plainPath}, request(EncryptWithPassword, method)), 0);
    ASSERT_TRUE(host.messages().empty());
    ASSERT_TRUE(writeEncryptionPageSettings(2, /*wipe=*/1));
    std::filesystem::remove(plainPath);
    encrypted = readFile(encryptedPath);
  }

  // Whether an encrypted file decrypts back to the original; checked in a
  // directory of its own.
  bool decryptsToOriginal(const std::string& path, uint8_t method) {
    test::TempDir check;
    std::filesystem::copy_file(path, check.file("data.kvp"));
    test::ScriptedHost host;
    if (test::runJob(host, {check.file("data.kvp")}, request(DecryptWithPassword, method)) != 0) return false;
    return host.messages().empty() && test::fileExists(check.file("data.bin")) &&
           readFile(check.file("data.bin")) == original;
  }

  // The state after a fault. The source is as it was, unless an encryption
  // got to finish (its source is then wiped, as the setting says). Under
  // the output's name there is nothing, or the complete output. Returns the
  // names of the temporary files left behind.
  std::vector<std::string> expectSafeState(int op, uint8_t method) {
    const bool encrypting = op == EncryptWithPassword;
    const std::string source = encrypting ? plainPath : encryptedPath;
    const std::string output = encrypting ? encryptedPath : plainPath;
    bool complete = false;
    if (test::fileExists(output)) {
      complete = encrypting ? decryptsToOriginal(output, method) : readFile(output) == original;
      EXPECT_TRUE(complete) << "an incomplete file is left under the output's name " << output;
    }
    if (!complete || !encrypting) {
      EXPECT_TRUE(test::fileExists(source)) << "the source is gone";
      if (test::fileExists(source)) {
        EXPECT_TRUE(readFile(source) == (encrypting ? original : encrypted)) << "the source changed";
      }
    }
    std::vector<std::string> temporaries;
    for (const std::string& name : dir.entries()) {
      if (dir.file(name) == source || dir.file(name) == output) continue;
      EXPECT_TRUE(isTemporary(name)) << "unexpected file " << name;
      temporaries.push_back(name);
    }
    return temporaries;
  }

  test::TempDir dir;
  test::ScopedConfigHome config;
  const std::string plainPath = dir.file("data.bin");
  const std::string encryptedPath = dir.file("data.kvp");
  Bytes original, encrypted;
};

// ---- A write that fails part-way ----

// The child runs the job under a file-size limit, with SIGXFSZ ignored so
// that the write over the limit fails with EFBIG instead of killing it, and
// sends back the texts of its message boxes.
std::vector<std::string> runUnderSizeLimit(rlim_t limit, const std::vector<std::string>& files,
                                           const JobRequest& request) {
  Child child = forkChild([&](int pipe) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit size{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &size) != 0) return 3;
    test::ScriptedHost host;
    host.defaultAnswer = MessageAnswer::No;
    const int result = test::runJob(host, files, request);
    for (const std::string& text : test::messageTexts(host)) writeAll(pipe, text + '\0');
    return result;
  });
  const std::string report = readAll(child.pipe);
  const int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  std::vector<std::string> texts;
  for (size_t start = 0; start < report.size();) {
    const size_t end = report.find('\0', start);
    texts.push_back(report.substr(start, end - start));
    start = end + 1;
  }
  return texts;
}

TEST_F(FaultInjection, AWriteThatFailsPartWayLeavesTheSourceAndNoOutput) {
  constexpr uint8_t kMethod = 2;
  constexpr size_t kSize = (1 << 20) + 123;
  ASSERT_NO_FATAL_FAILURE(prepareEncrypted(kSize, 11, kMethod));
  const uint64_t encryptedSize = encrypted.size();
  struct Case {
    const char* where;
    int op;
    uint64_t limit;
    std::vector<std::string> messages;
    uint8_t compress = 0;  // the "Compress" setting
  };
  // The run's only file: told with the system's reason, nothing asked.
  const std::string tooLarge = std::strerror(EFBIG) + std::string(".");
  const std::string writeFailed = test::fileBox("Cannot write the file: ", encryptedPath, tooLarge, false);
  const std::string processFailed =
      test::fileBox("Cannot process the file: ", encryptedPath, tooLarge, false);
  const Case cases[] = {
      {"encryption, in the header", EncryptWithPassword, 20, {writeFailed}},
      {"encryption, in the body", EncryptWithPassword, encryptedSize / 2, {writeFailed}},
      {"encryption, in the compressed body", EncryptWithPassword, encryptedSize / 2, {writeFailed}, 1},
      {"encryption, in the trailer",
       EncryptWithPassword,
       encryptedSize - 2,
       {test::namedNotice("Cannot write checksum for file", encryptedPath), writeFailed}},
      {"decryption, early", DecryptWithPassword, 4096, {processFailed}},
      {"decryption, at the last byte", DecryptWithPassword, kSize - 1, {processFailed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const bool encrypting = c.op == EncryptWithPassword;
    // Each case starts from its own source alone in the directory.
    for (const std::string& name : dir.entries()) std::filesystem::remove(dir.file(name));
    test::writeFile(encrypting ? plainPath : encryptedPath, encrypting ? original : encrypted);
    ASSERT_TRUE(writeGeneralPageSettings(200, 1, c.compress, /*overwrite=*/0, 1));

    const std::vector<std::string> texts =
        runUnderSizeLimit(c.limit, {encrypting ? plainPath : encryptedPath}, request(c.op, kMethod));
    EXPECT_EQ(texts, c.messages);
    EXPECT_FALSE(test::fileExists(encrypting ? encryptedPath : plainPath));
    EXPECT_EQ(expectSafeState(c.op, kMethod), std::vector<std::string>{}) << "a temporary file is left";
  }
}

// ---- A process killed during the job ----

enum class KillPoint { Progress, Writing };

// Whether process `pid` has a file open in `dir`, other than `source`, that
// already holds data: the output on its way, under a temporary name or none.
bool isWritingInto(pid_t pid, const std::string& dir, const std::string& source) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
    std::error_code linkError;
    const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
    if (linkError || target.rfind(dir + "/", 0) != 0 || target == source) continue;
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) return true;
  }
  return false;
}

// The child stops itself (SIGSTOP) at the chosen moment and the parent
// kills it while it is stopped, so the kill lands exactly there however
// fast or loaded the machine is: with KillPoint::Progress its progress
// pump stops it once the percent reaches the threshold; with
// KillPoint::Writing a limit on the size of the files it writes stops it
// at the write that crosses `writeLimit`, its output part-written. The
// limit is also the backstop of a progress stop that came late: a pump
// that missed the percent still never lets the output be completed.
constexpr char kStoppedByPump = 'P';
constexpr char kStoppedAtLimit = 'L';

int stopPipe = -1;  // the child's end of the pipe, for the signal handler

void stopAtTheLimit(int) {
  const char reason = kStoppedAtLimit;
  if (::write(stopPipe, &reason, 1) != 1) ::_exit(5);
  ::raise(SIGSTOP);
  ::_exit(6);  // the parent kills a stopped child: never reached
}

struct Kill {
  bool landed = false;   // the child was stopped in work and died by the kill
  char reason = 0;       // what stopped it: kStoppedByPump or kStoppedAtLimit
  bool writing = false;  // it had its output part-written when killed
};

// Runs the job in a child that stops itself at the moment `point` says (at
// `percent`, or at `writeLimit` bytes into its output), and kills it with
// SIGKILL while it is stopped.
Kill killDuring(const std::string& dir, const std::string& source, const JobRequest& request, KillPoint point,
                int percent, rlim_t writeLimit) {
  Child child = forkChild([&](int pipe) {
    stopPipe = pipe;
    struct sigaction onLimit {};
    onLimit.sa_handler = stopAtTheLimit;
    sigemptyset(&onLimit.sa_mask);
    ::sigaction(SIGXFSZ, &onLimit, nullptr);
    // At 40 percent no byte of the output is written yet: the limit stops a
    // child whose pump came late at its first write.
    rlimit size{};
    if (::getrlimit(RLIMIT_FSIZE, &size) != 0) return 3;
    size.rlim_cur = point == KillPoint::Progress ? 0 : writeLimit;
    if (::setrlimit(RLIMIT_FSIZE, &size) != 0) return 3;
    test::ScriptedHost host;
    host.defaultAnswer = MessageAnswer::No;
    if (point == KillPoint::Progress) {
      host.onPump = [&](test::ScriptedHost& h) {
        if (h.progress().percent < percent) return;
        const char reason = kStoppedByPump;
        if (::write(pipe, &reason, 1) != 1) ::_exit(4);
        ::raise(SIGSTOP);
      };
    }
    return test::runJob(host, {source}, request);
  });
  Kill kill;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  pid_t waited = 0;
  while (waited == 0 && std::chrono::steady_clock::now() < deadline) {
    waited = ::waitpid(child.pid, &status, WNOHANG | WUNTRACED);
    if (waited < 0 && errno == EINTR) waited = 0;
    if (waited == 0) ::usleep(1000);
  }
  const bool stopped = waited == child.pid && WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP;
  if (stopped) {
    // The reason was written before the stop; the child wrote nothing else.
    pollfd p{child.pipe, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1 || ::read(child.pipe, &kill.reason, 1) != 1) kill.reason = 0;
    kill.writing = isWritingInto(child.pid, dir, source);
  }
  if (waited != child.pid || WIFSTOPPED(status)) {
    ::kill(child.pid, SIGKILL);  // a stopped child, or one that overran the deadline
    status = child.wait();
  } else {
    child.wait();  // it ended by itself: the job finished before any stop
  }
  kill.landed = stopped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  return kill;
}

TEST_F(FaultInjection, AKilledProcessLeavesTheSourceAndNothingUnderTheOutputName) {
  constexpr uint8_t kMethod = 2;
  // One chunk of the pipelines: the percent climbs through it before its
  // output is written, and the kill lands mid-job whatever the size, as the
  // child stops itself there.
  constexpr size_t kSize = size_t{2} << 20;
  constexpr rlim_t kWriteLimit = rlim_t{1} << 20;  // half-way through the output
  struct Case {
    const char* when;
    int op;
    KillPoint point;
  };
  const Case cases[] = {
      {"encryption, at 40 percent", EncryptWithPassword, KillPoint::Progress},
      {"encryption, while writing", EncryptWithPassword, KillPoint::Writing},
      {"decryption, at 40 percent", DecryptWithPassword, KillPoint::Progress},
      {"decryption, while writing", DecryptWithPassword, KillPoint::Writing},
  };
  ASSERT_NO_FATAL_FAILURE(prepareEncrypted(kSize, 12, kMethod));
  int stoppedByPump = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    const bool encrypting = c.op == EncryptWithPassword;
    for (const std::string& name : dir.entries()) std::filesystem::remove(dir.file(name));
    test::writeFile(encrypting ? plainPath : encryptedPath, encrypting ? original : encrypted);

    const Kill kill = killDuring(dir.path(), encrypting ? plainPath : encryptedPath, request(c.op, kMethod),
                                 c.point, 40, kWriteLimit);
    ASSERT_TRUE(kill.landed) << "the job finished before the kill";
    if (c.point == KillPoint::Writing) {
      EXPECT_EQ(kill.reason, kStoppedAtLimit);
      EXPECT_TRUE(kill.writing) << "the output had no bytes when the kill came";
    } else {
      EXPECT_TRUE(kill.reason == kStoppedByPump || kill.reason == kStoppedAtLimit) << int(kill.reason);
      EXPECT_FALSE(kill.writing) << "the output had bytes already";
      if (kill.reason == kStoppedByPump) ++stoppedByPump;
    }
    // The output's name is free. A kill while writing may leave the output's
    // temporary file under its hidden name (none where it is unnamed).
    EXPECT_FALSE(test::fileExists(encrypting ? encryptedPath : plainPath));
    const std::vector<std::string> temporaries = expectSafeState(c.op, kMethod);
    EXPECT_LE(temporaries.size(), c.point == KillPoint::Writing ? 1u : 0u);
  }
  // How many of the kills at 40 percent the pump made (the rest came at
  // the output's first write, the backstop).
  RecordProperty("progressKillsByThePump", stoppedByPump);
}

// ---- Cancel at random points ----

int32_t percentOf(FileTask& task) {
  std::lock_guard<std::mutex> guard(task.run.EngineLock);
  return task.percent;
}

TEST_F(FaultInjection, CancelAtRandomPointsLeavesTheSourceAndAtMostACompleteOutput) {
  std::mt19937 random(20240611);
  constexpr size_t kSize = size_t{8} << 20;
  for (int op : {EncryptWithPassword, DecryptWithPassword}) {
    const bool encrypting = op == EncryptWithPassword;
    int interrupted = 0;  // rounds whose Cancel stopped the job before its output
    for (int round = 0; round < 4; ++round) {
      const auto method = static_cast<uint8_t>(kFirstMethod + random() % kLastMethod);
      const int threshold = static_cast<int>(random() % 100);
      SCOPED_TRACE(testing::Message() << (encrypting ? "encryption" : "decryption") << ", method "
                                      << int(method) << ", cancel at " << threshold << "%");
      for (const std::string& name : dir.entries()) std::filesystem::remove(dir.file(name));
      if (encrypting) {
        prepare(kSize, 100 + round);
      } else {
        ASSERT_NO_FATAL_FAILURE(prepareEncrypted(kSize, 200 + round, method));
      }

      test::ScriptedHost host;
      bool pressed = false;
      JobRequest job = request(op, method);
      // Pressed from the worker's progress point that reaches the threshold,
      // and seen by the task before it goes on: however fast the cipher, the
      // Cancel falls where it was meant to.
      job.onStagePoint = [&](FileTask& task) {
        if (pressed || percentOf(task) < threshold) return;
        pressed = true;
        host.pressCancel();
        while (!cancelRequested(task)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      };
      ASSERT_EQ(test::runJob(host, {encrypting ? plainPath : encryptedPath}, job), 0);
      EXPECT_TRUE(pressed);
      // Cancel is the person's own choice: no message, no temporary file.
      EXPECT_EQ(test::messageTexts(host), std::vector<std::string>{});
      EXPECT_EQ(expectSafeState(op, method), std::vector<std::string>{});
      if (!test::fileExists(encrypting ? encryptedPath : plainPath)) ++interrupted;
    }
    RecordProperty(encrypting ? "encryptionsCancelled" : "decryptionsCancelled", interrupted);
    EXPECT_GE(interrupted, 1) << "every " << (encrypting ? "encryption" : "decryption")
                              << " was complete before its Cancel";
  }
}

}  // namespace
}  // namespace kv
