#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/job/host.h"

namespace kv::cli {

// The engine's host on a terminal or in a script: message boxes become
// lines on standard error, the progress window a line that is redrawn
// while standard error is a terminal, Ctrl-C its Cancel button, and the
// save dialog (asked when an output exists) a question, or an answer of its
// own without a terminal or with -f.
class TerminalHost : public Host {
 public:
  struct Options {
    bool interactive = false;     // questions may be asked
    bool progress = false;        // draw the progress line
    bool forceOverwrite = false;  // -f: an existing output is replaced
  };
  explicit TerminalHost(Options options);

  // Called before each run: the numbers the run's files carry in the
  // progress line.
  void beginRun(int firstNumber, int totalFiles);
  // The bytes of the command's files: the progress line counts them across
  // its runs. 0 leaves them out.
  void setCommandBytes(uint64_t total) { commandBytes_ = total; }

  MessageAnswer messageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                           MessageIcon icon, WindowRef owner) override;
  std::unique_ptr<ProgressView> createProgressView(WindowRef parent) override;
  void pumpEvents(std::chrono::milliseconds budget) override;
  bool asksForNames() const override { return options_.interactive; }
  std::optional<std::string> saveFileDialog(const FileDialogRequest& request) override;
  // Each file's outcome as lines on standard error, and the per-file
  // question on a terminal.
  bool fileFinished(const FileResult& result, WindowRef progress, bool filesRemain) override;
  // The wipe's account goes to standard error as it comes.
  void notice(const std::string& text) override;
  // The command line fills the job records itself: no dialog, no window.

 private:
  friend class TerminalProgressView;
  struct Progress {
    bool visible = false;
    int percent = 0;
    std::string operation;
    std::string path;
    uint64_t bytes = 0;  // of the command's, processed so far
  };
  void startFile(const std::string& path);
  void updateProgress(const std::function<void(Progress&)>& change);
  // The engine's text as one line that names the file in work.
  std::string messageLine(const std::string& text) const;

  const Options options_;
  int firstNumber_ = 1;
  int totalFiles_ = 0;
  uint64_t commandBytes_ = 0;
  uint64_t finishedRunsBytes_ = 0;  // the bytes of the runs before this one
  uint64_t runBytes_ = 0;           // the bytes of this run

  mutable std::mutex mutex_;
  int current_ = -1;  // index of the file in work, in the run
  Progress progress_;
  std::function<void()> cancelHandler_;  // used on the main thread only
  bool cancelSent_ = false;
};

// The progress line's bytes: "12 of 40 KiB", "1.2 of 40.0 MiB".
std::string bytesOfText(uint64_t done, uint64_t total);

}  // namespace kv::cli
