#include "cli/terminal_host.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/console.h"
#include "cli/interrupt.h"

namespace kv::cli {

namespace {

size_t terminalWidth() {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A box's own words, without the file name the window puts under them (the
// line names the file first).
std::string firstLine(const std::string& text) { return text.substr(0, text.find("\n\n")); }

}  // namespace

class TerminalProgressView : public ProgressView {
 public:
  explicit TerminalProgressView(TerminalHost& host) : host_(host) {}
  ~TerminalProgressView() override { clearProgress(); }
  WindowRef handle() const override { return 0; }
  void setTitle(const std::string&) override {}
  // The line numbers the files itself, across every run of the command.
  void setCountText(const std::string&) override {}
  void setPathText(const std::string& text) override { host_.startFile(text); }
  void setOperationText(const std::string& text) override {
    host_.updateProgress([&](auto& p) { p.operation = text; });
  }
  void setPercentRange(int, int) override {}
  void setPercent(int position) override {
    host_.updateProgress([&](auto& p) { p.percent = position; });
  }
  void setFileRange(int) override {}
  void stepFile() override {}
  void setBytes(uint64_t done, uint64_t total) override {
    host_.updateProgress([&](auto& p) {
      host_.runBytes_ = total;
      p.bytes = host_.finishedRunsBytes_ + done;
    });
  }
  void setCancelEnabled(bool) override {}
  void setVisible(bool visible) override {
    host_.updateProgress([&](auto& p) { p.visible = visible; });
    if (!visible) clearProgress();
  }
  void centreOnOwner() override {}
  void setCancelHandler(std::function<void()> handler) override { host_.cancelHandler_ = std::move(handler); }

 private:
  TerminalHost& host_;
};

TerminalHost::TerminalHost(Options options) : options_(options) {}

void TerminalHost::beginRun(int firstNumber, int totalFiles) {
  firstNumber_ = firstNumber;
  totalFiles_ = totalFiles;
  std::lock_guard<std::mutex> guard(mutex_);
  current_ = -1;
  finishedRunsBytes_ += runBytes_;
  runBytes_ = 0;
}

std::string TerminalHost::messageLine(const std::string& text) const {
  // A message outside a file's outcome ("Out of memory.", an unexpected
  // error) names the file in work when it does not already.
  std::string path;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (current_ >= 0) path = progress_.path;
  }
  std::string line = text;
  for (size_t gap = line.find("\n\n"); gap != std::string::npos; gap = line.find("\n\n", gap))
    line.replace(gap, 2, " ");
  if (path.empty() || text.find(path) != std::string::npos) return line;
  return path + ": " + line;
}

std::string bytesOfText(uint64_t done, uint64_t total) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  char text[64];
  if (total < kMiB) {
    std::snprintf(text, sizeof text, "%.0f of %.0f KiB", static_cast<double>(done) / 1024,
                  static_cast<double>(total) / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.1f of %.1f MiB", static_cast<double>(done) / kMiB,
                  static_cast<double>(total) / kMiB);
  }
  return text;
}

void TerminalHost::startFile(const std::string& path) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    ++current_;
  }
  updateProgress([&](auto& p) {
    p.path = path;
    p.percent = 0;
  });
}

void TerminalHost::updateProgress(const std::function<void(Progress&)>& change) {
  std::string line;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    const Progress before = progress_;
    change(progress_);
    const bool same = before.visible == progress_.visible && before.percent == progress_.percent &&
                      before.operation == progress_.operation && before.path == progress_.path &&
                      before.bytes == progress_.bytes;
    if (!options_.progress || !progress_.visible || same || current_ < 0) return;
    line = "file " + std::to_string(firstNumber_ + current_) + " of " + std::to_string(totalFiles_) + ", " +
           std::to_string(progress_.percent) + "%, ";
    if (commandBytes_ > 0) line += bytesOfText(progress_.bytes, commandBytes_) + ", ";
    line += progress_.operation + " " + progress_.path;
  }
  // A line wider than the terminal would wrap, and the next one could not
  // replace it.
  const size_t width = terminalWidth();
  if (line.size() >= width) line.resize(width - 1);
  showProgress(line);
}

MessageAnswer TerminalHost::messageBox(const std::string& text, const std::string&, MessageButtons buttons,
                                       MessageIcon, WindowRef) {
  printMessage(messageLine(text));
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  // Nobody to ask: the run goes on, and the exit status tells.
  if (!options_.interactive) return MessageAnswer::Yes;
  const std::optional<bool> answer = askYesNo("");
  return answer.value_or(false) ? MessageAnswer::Yes : MessageAnswer::No;
}

bool TerminalHost::fileFinished(const FileResult& result, WindowRef, bool filesRemain) {
  // The engine runs one file at a time here: files of the command line may
  // remain after its last.
  int number;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    number = firstNumber_ + std::max(current_, 0);
  }
  // The line about its output already said why no name was taken.
  if (result.status == FileStatus::Skipped) {
    printMessage(result.source + ": skipped, nothing was written");
    return true;
  }
  const FileMessages messages = fileMessages(result, filesRemain || number < totalFiles_);
  // Each notice names its own file: the output, for one about the output.
  for (const FileNotice& notice : messages.notices) printMessage(notice.path + ": " + firstLine(notice.text));
  if (!messages.tells()) return true;
  // "What went wrong: " about PATH becomes "PATH: What went wrong", with
  // what tells the cause apart and the system's reason; a failed output is
  // named beside its source.
  std::string what = messages.what;
  while (!what.empty() && (what.back() == ' ' || what.back() == ':')) what.pop_back();
  const bool aboutOutput = !result.output.empty() && result.output != result.source &&
                           (isOutputProblem(result.problem) || result.problem == FileProblem::CannotProcess);
  std::string line =
      aboutOutput ? result.source + ": cannot write " + result.output : messages.path + ": " + what;
  if (const char* detail = problemDetail(result.problem)) line += ": " + std::string(detail);
  if (result.systemError != 0) line += ": " + std::string(std::strerror(result.systemError));
  printMessage(line);
  // Nobody to ask, or nothing left: the run goes on, and the exit status tells.
  if (!options_.interactive || !messages.asks()) return true;
  return askYesNo("Continue?").value_or(false);
}

void TerminalHost::notice(const std::string& text) {
  std::FILE* out = messageStream();
  std::fputs(text.c_str(), out);
  std::fflush(out);
}

std::unique_ptr<ProgressView> TerminalHost::createProgressView(WindowRef) {
  return std::make_unique<TerminalProgressView>(*this);
}

void TerminalHost::pumpEvents(std::chrono::milliseconds) {
  // Ctrl-C presses Cancel once, as the window's button would.
  if (interrupted() && !cancelSent_ && cancelHandler_) {
    cancelSent_ = true;
    cancelHandler_();
  }
}

std::optional<std::string> TerminalHost::saveFileDialog(const FileDialogRequest& request) {
  using Refusal = FileDialogRequest::Refusal;
  const std::string& refused = request.refusedPath;
  if (options_.forceOverwrite && request.refusal == Refusal::Exists) return refused;

  const std::string problem = request.refusal == Refusal::RunsOwn
                                  ? refused + ": is an input or an output of this run and is not replaced"
                              : request.refusal == Refusal::KeptExisting
                                  ? refused + ": exists, and --no-overwrite keeps it"
                                  : refused + ": exists (use -f to replace it)";
  printMessage(problem);
  if (!options_.interactive) return std::nullopt;
  while (true) {
    const std::optional<std::string> name = askLine("New name (an empty line skips the file): ");
    if (!name || name->empty()) return std::nullopt;
    const std::string path = name->find('/') == std::string::npos ? request.initialDirectory + *name : *name;
    if (request.promptOverwrite && exists(path)) {
      const std::optional<bool> replace = askYesNo(path + " exists. Replace it?");
      if (!replace) return std::nullopt;
      if (!*replace) continue;
    }
    return path;
  }
}

}  // namespace kv::cli
