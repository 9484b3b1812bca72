#include "cli/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "cli/interrupt.h"

namespace kv::cli {

namespace {

std::mutex outputLock;
bool progressShown = false;  // outputLock
std::atomic<bool> questionOpen{false};

constexpr const char* kClearLine = "\r\x1b[K";
constexpr int kPollMilliseconds = 100;

void writeError(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void clearProgressLocked() {
  if (!progressShown) return;
  writeError(kClearLine);
  progressShown = false;
}

// One line from standard input, read a byte at a time so that nothing
// after the line feed is taken; waits in short polls to notice Ctrl-C.
std::optional<std::string> readLine() {
  std::string line;
  line.reserve(4096);  // passphrases are cleared by the caller: no copies left behind
  while (true) {
    if (interrupted()) return std::nullopt;
    struct pollfd ready {
      STDIN_FILENO, POLLIN, 0
    };
    const int polled = ::poll(&ready, 1, kPollMilliseconds);
    if (polled < 0 && errno != EINTR) return std::nullopt;
    if (polled <= 0) continue;
    char c;
    const ssize_t got = ::read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    if (c == '\n') return line;
    // A terminal's line holds at most 4095 characters anyway; staying
    // within the reserved room means the buffer never moves.
    if (line.size() + 1 < line.capacity()) line.push_back(c);
  }
}

class QuestionScope {
 public:
  explicit QuestionScope(const std::string& prompt) {
    questionOpen = true;
    std::lock_guard<std::mutex> guard(outputLock);
    clearProgressLocked();
    writeError(prompt);
  }
  ~QuestionScope() { questionOpen = false; }
  QuestionScope(const QuestionScope&) = delete;
  QuestionScope& operator=(const QuestionScope&) = delete;
};

}  // namespace

bool stdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }
bool interactive() { return stdinIsTerminal() && stderrIsTerminal(); }

std::string escapedText(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      shown += hex;
    }
  }
  return shown;
}

void printMessage(const std::string& text) {
  const std::string line = "korvessan-cli: " + escapedText(text) + "\n";
  std::lock_guard<std::mutex> guard(outputLock);
  clearProgressLocked();
  writeError(line);
}

std::FILE* messageStream() {
  static std::FILE* stream = [] {
    static std::mutex lineLock;
    static std::string pending;
    cookie_io_functions_t io{};
    io.write = [](void*, const char* data, size_t size) -> ssize_t {
      std::lock_guard<std::mutex> guard(lineLock);
      for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') {
          pending += data[i];
          continue;
        }
        if (!pending.empty()) printMessage(pending);
        pending.clear();
      }
      return static_cast<ssize_t>(size);
    };
    std::FILE* made = ::fopencookie(nullptr, "w", io);
    if (made == nullptr) return stderr;
    std::setvbuf(made, nullptr, _IONBF, 0);
    return made;
  }();
  return stream;
}

void showProgress(const std::string& line) {
  if (questionOpen || !stderrIsTerminal()) return;
  std::lock_guard<std::mutex> guard(outputLock);
  writeError(kClearLine + line);
  progressShown = true;
}

void clearProgress() {
  std::lock_guard<std::mutex> guard(outputLock);
  clearProgressLocked();
}

std::optional<std::string> askLine(const std::string& prompt) {
  QuestionScope scope(prompt);
  std::optional<std::string> answer = readLine();
  if (!answer) writeError("\n");
  return answer;
}

std::optional<bool> askYesNo(const std::string& question) {
  while (true) {
    const std::optional<std::string> answer = askLine(question + " (y/n) ");
    if (!answer) return std::nullopt;
    if (*answer == "y" || *answer == "Y" || *answer == "yes") return true;
    if (*answer == "n" || *answer == "N" || *answer == "no") return false;
  }
}

std::optional<std::string> askHidden(const std::string& prompt) {
  // The echo goes off before the prompt shows, so nothing typed after it
  // can be echoed or dropped; what was typed before it is dropped.
  struct termios saved;
  const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  QuestionScope scope(prompt);
  std::optional<std::string> answer = readLine();
  if (terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  writeError("\n");  // the typed line feed was not echoed
  return answer;
}

}  // namespace kv::cli
