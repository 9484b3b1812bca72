#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/job/host.h"
#include "support/scripted_dialog.h"

namespace kv::test {

// One message box as the engine showed it.
struct RecordedMessage {
  std::string text;
  std::string caption;
  MessageButtons buttons;
  MessageIcon icon;
  WindowRef owner;
};

// A host for tests: answers message boxes and file dialogs from scripted
// queues (defaults when a queue is empty), records everything it was asked,
// and keeps the progress window's state in memory. Safe to call from the
// worker thread. Every queued answer and script must be used: what is left
// when the host is destroyed fails the test, so a test cannot claim to
// exercise a question the engine never asked.
class ScriptedHost : public Host {
 public:
  ScriptedHost() = default;
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;
  ~ScriptedHost() override;

  // Answers for Yes/No boxes in order; when empty, `defaultAnswer`.
  void queueAnswer(MessageAnswer answer);
  MessageAnswer defaultAnswer = MessageAnswer::Yes;
  // Save/open dialog answers in order (nullopt = Cancel); when empty, Cancel.
  void queueSaveDialog(std::optional<std::string> path);
  void queueOpenDialog(std::optional<std::string> path);
  void queueFolder(std::optional<std::string> path);
  // Scripts for the dialogs and property sheets the engine runs, in order.
  // A dialog without a script is cancelled; a script that leaves its dialog
  // open fails the test and cancels it.
  void queueDialog(std::function<void(ScriptedDialog&)> script);
  void queueSheet(std::function<void(ScriptedSheet&)> script);
  // Template identifiers of the dialogs run so far, in order (sheets as -1).
  std::vector<int> dialogsRun() const;
  // The parent window each of those dialogs was run over.
  std::vector<WindowRef> dialogParents() const;
  std::vector<std::string> folderTitles() const;
  int waitCursorCalls() const;
  // Called on every pumpEvents (for example to press Cancel at some point).
  std::function<void(ScriptedHost&)> onPump;

  std::vector<RecordedMessage> messages() const;
  std::vector<FileDialogRequest> saveRequests() const;
  std::vector<FileDialogRequest> openRequests() const;
  std::vector<std::pair<WindowRef, bool>> enableNotices() const;
  std::vector<std::string> existingWindowTitles;

  // Progress window state, as last set.
  struct Progress {
    bool created = false, visible = false, destroyed = false, cancelEnabled = true;
    std::string title, countText, pathText, operationText;
    int percentLow = 0, percentHigh = 0, percent = 0, fileRange = 0, filesStepped = 0;
    std::vector<int> percentHistory;
    std::vector<std::string> countHistory, pathHistory;
    std::vector<std::pair<uint64_t, uint64_t>> bytesHistory;  // setBytes: done, total
  };
  Progress progress() const;
  // Presses the progress window's Cancel button (as the UI thread would).
  void pressCancel();
  // What is still queued, as "2 message-box answers, 1 dialog script";
  // empty when everything queued was used.
  std::string leftovers() const;

  MessageAnswer messageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                           MessageIcon icon, WindowRef owner) override;
  std::unique_ptr<ProgressView> createProgressView(WindowRef parent) override;
  void pumpEvents(std::chrono::milliseconds budget) override;
  // Scripted answers stand for a person's; a test may say it has none.
  bool asksForNames() const override { return asksNames; }
  bool asksNames = true;
  std::optional<std::string> saveFileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> openFileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> browseForFolder(const std::string& title, WindowRef owner) override;
  void postEnableNotice(WindowRef owner, bool enable) override;
  bool topLevelWindowExists(const std::string& title) override;
  WindowRef activeWindow() override { return 0x51; }
  int runDialog(DialogModel& dialog, WindowRef parent) override;
  int runPropertySheet(PropertySheetModel& sheet, WindowRef parent) override;
  void setWaitCursor(bool busy) override;
  void notice(const std::string& text) override;
  // The notices so far, one after another.
  std::string noticeText() const;

  static constexpr WindowRef kProgressHandle = 0x7001;
  static constexpr WindowRef kDialogHandle = 0x7100;

 private:
  friend class ScriptedProgressView;
  mutable std::mutex mutex_;
  std::deque<MessageAnswer> answers_;
  std::deque<std::optional<std::string>> saveAnswers_, openAnswers_, folderAnswers_;
  std::vector<RecordedMessage> messages_;
  std::string notices_;
  std::vector<FileDialogRequest> saveRequests_, openRequests_;
  std::vector<std::pair<WindowRef, bool>> enableNotices_;
  Progress progress_;
  std::function<void()> cancelHandler_;
  std::deque<std::function<void(ScriptedDialog&)>> dialogScripts_;
  std::deque<std::function<void(ScriptedSheet&)>> sheetScripts_;
  std::vector<int> dialogsRun_;
  std::vector<WindowRef> dialogParents_;
  std::vector<std::string> folderTitles_;
  int waitCursorCalls_ = 0;
  int dialogDepth_ = 0;
};

}  // namespace kv::test
