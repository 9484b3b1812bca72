/*
 * Reads a passphrase from the terminal, a descriptor or a file, applies the new-passphrase rules
 * when encrypting, and copies the result into the caller's buffer. Plain text is kept in Secret
 * objects, whose whole room is cleared when they go, and each string from askHidden is cleared as
 * soon as it is copied. Every refusal prints its reason and returns the usage status through
 * refuse.
 */
#include "cli/passphrase_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "engine/keys/passphrase_rules.h"
#include "platform/file_descriptor.h"
#include "platform/secure_zero.h"

namespace kv::cli {

namespace {

// The encryption dialog takes at most this many characters.
constexpr size_t kMaxNewPassphrase = 1024;
// More than any passphrase; keeps a descriptor or file given by mistake
// from being read without end.
constexpr size_t kMaxPassphraseSource = 64 * 1024;

// A string that clears its bytes when it goes. Its room is reserved up
// front, so the bytes never move.
class Secret {
 public:
  // readAll never lets the text pass kMaxPassphraseSource, so its appends stay inside this room.
  Secret() { text.reserve(kMaxPassphraseSource + 1); }
  // Clears the whole capacity, not only the current size, so bytes of a longer earlier value go
  // too.
  ~Secret() { secureZero(text.data(), text.capacity()); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  std::string text;
};

// Reads all of `fd`; false with errno, or with errno 0 when the source
// exceeds its limit.
bool readAll(int fd, std::string& out) {
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // EINTR is retried unless a signal was noted, so Ctrl-C during a read stops it with errno
    // EINTR.
    if (got < 0 && errno == EINTR && !interrupted()) continue;
    if (got < 0) {
      secureZero(buffer, sizeof buffer);
      return false;
    }
    if (got == 0) break;
    // Checked before appending: exactly 64 KiB is taken, one byte more fails with errno 0, which
    // callers show as "more than 64 KiB".
    if (out.size() + static_cast<size_t>(got) > kMaxPassphraseSource) {
      secureZero(buffer, sizeof buffer);
      errno = 0;
      return false;
    }
    out.append(buffer, static_cast<size_t>(got));
  }
  secureZero(buffer, sizeof buffer);
  // One trailing newline is dropped, so "secret\n" from echo gives "secret"; a second newline or a
  // carriage return stays.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return true;
}

// Characters, not bytes: a UTF-8 character's continuation bytes are not
// counted.
size_t characterCount(const std::string& text) {
  size_t count = 0;
  for (const char c : text) {
    // Bytes of the form 10xxxxxx are continuation bytes: "é" as C3 A9 counts once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

int refuse(const std::string& text) {
  printMessage(text);
  return kExitUsage;
}

int readFromSource(const PassphraseSource& source, Secret& secret) {
  if (source.fd) {
    if (!readAll(*source.fd, secret.text)) {
      return refuse("cannot read the passphrase from descriptor " + std::to_string(*source.fd) + ": " +
                    (errno != 0 ? std::strerror(errno) : "more than 64 KiB"));
    }
    return kExitOk;
  }
  // O_NOCTTY keeps a terminal named here from becoming the controlling terminal; a directory is
  // refused up front with EISDIR.
  const FileDescriptor fd(::open(source.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    return refuse(source.file + ": cannot open the passphrase file: " + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode))
    return refuse(source.file + ": cannot open the passphrase file: " + std::strerror(EISDIR));
  if (!readAll(fd.get(), secret.text)) {
    return refuse(source.file + ": cannot read the passphrase file: " +
                  (errno != 0 ? std::strerror(errno) : "more than 64 KiB"));
  }
  return kExitOk;
}

// Asks on the terminal until the dialog's checks pass.
int askNewPassphrase(Secret& secret) {
  while (true) {
    // verify is a fresh Secret on each try, so a rejected pair is cleared before asking again.
    Secret verify;
    std::optional<std::string> first = askHidden("Enter passphrase: ");
    if (!first) return kExitUsage;
    secret.text.assign(*first);
    secureZero(first->data(), first->size());
    std::optional<std::string> second = askHidden("Verify passphrase: ");
    if (!second) return kExitUsage;
    verify.text.assign(*second);
    secureZero(second->data(), second->size());
    if (const auto problem = checkNewPassphrase(secret.text, verify.text)) {
      printMessage(problem->text);
      continue;
    }
    if (characterCount(secret.text) > kMaxNewPassphrase) {
      printMessage("A passphrase has at most 1024 characters.");
      continue;
    }
    return kExitOk;
  }
}

}  // namespace

int readPassphrase(const PassphraseSource& source, PassphrasePurpose purpose, ByteBuffer& passphrase) {
  Secret secret;
  const bool fromTerminal = source.file.empty() && !source.fd;
  if (fromTerminal) {
    if (!interactive()) {
      // Names standard input when it is no terminal, otherwise standard error.
      const char* which = !stdinIsTerminal() ? "standard input" : "standard error";
      return refuse(std::string("no passphrase: ") + which +
                    " is not a terminal to ask on; use --passphrase-file or --passphrase-fd");
    }
    if (purpose == PassphrasePurpose::Encrypt) {
      if (const int status = askNewPassphrase(secret); status != kExitOk) return status;
    } else {
      std::optional<std::string> typed = askHidden("Enter password: ");
      if (!typed) return kExitUsage;
      secret.text.assign(*typed);
      secureZero(typed->data(), typed->size());
    }
  } else {
    if (const int status = readFromSource(source, secret); status != kExitOk) return status;
    if (purpose == PassphrasePurpose::Encrypt) {
      // The text is passed as its own verification, so only the other rules can reject it.
      if (const auto problem = checkNewPassphrase(secret.text, secret.text)) return refuse(problem->text);
      if (characterCount(secret.text) > kMaxNewPassphrase)
        return refuse("A passphrase has at most 1024 characters.");
    }
  }
  passphrase.assign(reinterpret_cast<const uint8_t*>(secret.text.data()),
                    static_cast<uint32_t>(secret.text.size()));
  return kExitOk;
}

}  // namespace kv::cli
