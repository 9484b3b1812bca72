#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/job/host.h"

namespace kv {
struct JobSettings;
}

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

  // Called before each run: the records the run uses (the output the engine
  // proposes is read from them when it asks for another name), and the
  // numbers the run's files carry in the progress line.
  void beginRun(const JobSettings& job, int op, int fileCount, int firstNumber, int totalFiles);
  // Whether file `index` of the last run showed a message or had its output
  // skipped: the engine counts such a file as done.
  bool hadTrouble(int index) const;
  // The name given for file `index` of the last run when its proposed output
  // existed ("" when none was asked for).
  std::string chosenOutput(int index) const;
  // Existing files that this command must not replace (--no-overwrite);
  // the engine sees them among the run's protected files.
  void keepExisting(const std::string& path);

  MessageAnswer messageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                           MessageIcon icon, WindowRef owner) override;
  std::unique_ptr<ProgressView> createProgressView(WindowRef parent) override;
  void pumpEvents(std::chrono::milliseconds budget) override;
  std::optional<std::string> saveFileDialog(const FileDialogRequest& request) override;
  // The command line fills the job records itself: no dialog, no window.

 private:
  friend class TerminalProgressView;
  struct Progress {
    bool visible = false;
    int percent = 0;
    std::string operation;
    std::string path;
  };
  void startFile(const std::string& path);
  void updateProgress(const std::function<void(Progress&)>& change);
  void markTrouble();
  std::string proposedOutput() const;
  std::string remember(const std::string& path);
  // The engine's text as one line that names the file in work.
  std::string messageLine(std::string text) const;

  const Options options_;
  const JobSettings* job_ = nullptr;
  int op_ = 0;
  int fileCount_ = 0;
  int firstNumber_ = 1;
  int totalFiles_ = 0;

  mutable std::mutex mutex_;
  int current_ = -1;                 // index of the file in work, in the run
  std::vector<bool> trouble_;        // per file of the run
  std::vector<std::string> chosen_;  // per file of the run
  std::vector<std::string> kept_;    // keepExisting
  Progress progress_;
  std::function<void()> cancelHandler_;  // used on the main thread only
  bool cancelSent_ = false;
};

}  // namespace kv::cli
