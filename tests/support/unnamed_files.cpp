#include "support/unnamed_files.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace kv::test {

namespace {

#if defined(__x86_64__)
constexpr uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kArchitecture = 0;  // no filter: refuseUnnamedFiles fails
#endif

// Where there is no open system call (only openat), its test compares with
// openat again, which never matches there.
#ifdef __NR_open
constexpr uint32_t kOpen = __NR_open;
#else
constexpr uint32_t kOpen = __NR_openat;
#endif
// openat2 takes its flags in a structure the filter cannot read: it is
// refused as unknown, and callers fall back to openat.
#ifdef __NR_openat2
constexpr uint32_t kOpenat2 = __NR_openat2;
#else
constexpr uint32_t kOpenat2 = __NR_openat;
#endif

constexpr uint32_t kTmpfileBit = O_TMPFILE & ~O_DIRECTORY;

// The low word of argument `n` (both architectures are little-endian).
constexpr uint32_t argument(int n) {
  return static_cast<uint32_t>(offsetof(struct seccomp_data, args) + 8 * static_cast<size_t>(n));
}

}  // namespace

bool refuseUnnamedFiles() {
  if (kArchitecture == 0) return false;
  // Jump offsets count from the next instruction: the comments give the
  // index of each instruction.
  struct sock_filter program[] = {
      /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 0, 8),  // else 10
      /* 2 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      /* 3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kOpenat2, 8, 0),     // then 12
      /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),  // else 7
      /* 5 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(2)),
      /* 6 */ BPF_STMT(BPF_JMP | BPF_JA, 2),                     // 9
      /* 7 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kOpen, 0, 2),  // else 10
      /* 8 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(1)),
      /* 9 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpfileBit, 1, 0),  // then 11, else 10
      /* 10 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* 11 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
      /* 12 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
  };
  struct sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

std::string runWithoutUnnamedFiles(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return "no pipe to the child";
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return "no child";
  }
  if (pid == 0) {
    ::close(fds[0]);
    const std::string text = refuseUnnamedFiles() ? body() : "the child could not refuse unnamed files";
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child died: " + text;
  return text;
}

}  // namespace kv::test
