#include "cli/terminal_host.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/console.h"
#include "cli/interrupt.h"
#include "engine/job/job_settings.h"
#include "engine/job/operation_code.h"

namespace kv::cli {

namespace {

constexpr const char* kContinueEnding = "\n\nContinue?";

bool endsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

size_t terminalWidth() {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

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

void TerminalHost::beginRun(const JobSettings& job, int op, int fileCount, int firstNumber, int totalFiles) {
  job_ = &job;
  op_ = op;
  fileCount_ = fileCount;
  firstNumber_ = firstNumber;
  totalFiles_ = totalFiles;
  std::lock_guard<std::mutex> guard(mutex_);
  current_ = -1;
  trouble_.assign(static_cast<size_t>(fileCount), false);
  chosen_.assign(static_cast<size_t>(fileCount), std::string());
}

std::string TerminalHost::chosenOutput(int index) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return index >= 0 && static_cast<size_t>(index) < chosen_.size() ? chosen_[static_cast<size_t>(index)]
                                                                   : std::string();
}

void TerminalHost::keepExisting(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  kept_.push_back(path);
}

std::string TerminalHost::messageLine(std::string text) const {
  if (endsWith(text, kContinueEnding)) text.resize(text.size() - std::string(kContinueEnding).size());
  // "What went wrong: \n\nPATH" becomes "PATH: What went wrong".
  if (const size_t gap = text.find("\n\n"); gap != std::string::npos) {
    std::string what = text.substr(0, gap);
    const std::string path = text.substr(gap + 2);
    while (!what.empty() && (what.back() == ' ' || what.back() == ':')) what.pop_back();
    return path + ": " + what;
  }
  std::string path;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (current_ >= 0) path = progress_.path;
  }
  if (path.empty() || text.find(path) != std::string::npos) return text;
  return path + ": " + text;
}

bool TerminalHost::hadTrouble(int index) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return index >= 0 && static_cast<size_t>(index) < trouble_.size() && trouble_[static_cast<size_t>(index)];
}

void TerminalHost::markTrouble() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (current_ >= 0 && static_cast<size_t>(current_) < trouble_.size())
    trouble_[static_cast<size_t>(current_)] = true;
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
                      before.operation == progress_.operation && before.path == progress_.path;
    if (!options_.progress || !progress_.visible || same || current_ < 0) return;
    line = "file " + std::to_string(firstNumber_ + current_) + " of " + std::to_string(totalFiles_) + ", " +
           std::to_string(progress_.percent) + "%, " + progress_.operation + " " + progress_.path;
  }
  // A line wider than the terminal would wrap, and the next one could not
  // replace it.
  const size_t width = terminalWidth();
  if (line.size() >= width) line.resize(width - 1);
  showProgress(line);
}

MessageAnswer TerminalHost::messageBox(const std::string& text, const std::string&, MessageButtons buttons,
                                       MessageIcon, WindowRef) {
  markTrouble();
  printMessage(messageLine(text));
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  // Nobody to ask: the run goes on, and the exit status tells.
  if (!options_.interactive) return MessageAnswer::Yes;
  const std::optional<bool> answer = askYesNo(endsWith(text, kContinueEnding) ? "Continue?" : "");
  return answer.value_or(false) ? MessageAnswer::Yes : MessageAnswer::No;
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

std::string TerminalHost::proposedOutput() const {
  // The output ChooseOutputPath proposed for the file in work.
  const bool encrypting = op_ == EncryptWithPassword || op_ == EncryptWithUserKey;
  return (fileCount_ == 1 && encrypting) ? job_->outputDir + job_->outputName : job_->outputName;
}

std::string TerminalHost::remember(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (current_ >= 0 && static_cast<size_t>(current_) < chosen_.size())
    chosen_[static_cast<size_t>(current_)] = path;
  return path;
}

std::optional<std::string> TerminalHost::saveFileDialog(const FileDialogRequest& request) {
  const std::string proposed =
      job_ != nullptr ? proposedOutput() : request.initialDirectory + request.fileName;
  bool kept = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    ProtectedPaths existing;
    for (const std::string& path : kept_) existing.add(path);
    kept = existing.contains(proposed);
  }
  const bool runsOwn = !kept && job_ != nullptr && job_->protectedPaths.contains(proposed);
  if (options_.forceOverwrite && !runsOwn && !kept) return remember(proposed);

  const std::string problem = runsOwn
                                  ? proposed + ": is an input or an output of this run and is not replaced"
                              : kept ? proposed + ": exists, and --no-overwrite keeps it"
                                     : proposed + ": exists (use -f to replace it)";
  printMessage(problem);
  if (!options_.interactive) {
    markTrouble();
    return std::nullopt;
  }
  while (true) {
    const std::optional<std::string> name = askLine("New name (an empty line skips the file): ");
    if (!name || name->empty()) {
      markTrouble();
      return std::nullopt;
    }
    const std::string path = name->find('/') == std::string::npos ? request.initialDirectory + *name : *name;
    if (request.promptOverwrite && exists(path)) {
      const std::optional<bool> replace = askYesNo(path + " exists. Replace it?");
      if (!replace) {
        markTrouble();
        return std::nullopt;
      }
      if (!*replace) continue;
    }
    return remember(path);
  }
}

}  // namespace kv::cli
