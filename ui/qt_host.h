#pragma once

#include <map>
#include <memory>

#include "engine/job/host.h"

class QWidget;
class QWindow;

namespace kv::ui {

// The engine's host on Qt widgets. Message boxes and file dialogs may be
// called from the worker thread: they run on the UI thread (which is
// dispatching events in the file loop's wait loop) and the worker waits for
// the answer. Everything else is called on the UI thread.
class QtHost : public Host {
 public:
  QtHost();
  ~QtHost() override;

  MessageAnswer messageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                           MessageIcon icon, WindowRef owner) override;
  std::unique_ptr<ProgressView> createProgressView(WindowRef parent) override;
  void pumpEvents(std::chrono::milliseconds budget) override;
  bool asksForNames() const override { return true; }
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
  // Places a top-level window that is about to be shown for `owner`. A
  // widget owner is its parent already; a window of another process becomes
  // its transient parent where the platform allows. UI thread only.
  void placeOver(QWidget* window, WindowRef owner);

  bool waitCursor_ = false;
  // Foreign owner windows met during this run (nullptr for handles that name
  // none); released with the host.
  std::map<WindowRef, std::unique_ptr<QWindow>> foreignOwners_;
};

}  // namespace kv::ui
