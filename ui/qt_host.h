#pragma once

#include "engine/job/host.h"

namespace kv::ui {

// The engine's host on Qt widgets. Message boxes and file dialogs may be
// called from the worker thread: they run on the UI thread (which is
// dispatching events in the file loop's wait loop) and the worker waits for
// the answer. Everything else is called on the UI thread.
class QtHost : public Host {
 public:
  ~QtHost() override;

  MessageAnswer messageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                           MessageIcon icon, WindowRef owner) override;
  std::unique_ptr<ProgressView> createProgressView(WindowRef parent) override;
  void pumpEvents(std::chrono::milliseconds budget) override;
  std::optional<std::string> saveFileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> openFileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> browseForFolder(const std::string& title, WindowRef owner) override;
  void postEnableNotice(WindowRef owner, bool enable) override;
  bool topLevelWindowExists(const std::string& title) override;
  WindowRef activeWindow() override;
  int runDialog(DialogModel& dialog, WindowRef parent) override;
  int runPropertySheet(PropertySheetModel& sheet, WindowRef parent) override;
  void setWaitCursor(bool busy) override;

 private:
  std::optional<std::string> fileDialog(const FileDialogRequest& request, bool save);

  bool waitCursor_ = false;
};

}  // namespace kv::ui
