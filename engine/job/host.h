#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/job/file_result.h"
#include "engine/job/host_types.h"

namespace kv {

class DialogModel;
class PropertySheetModel;

// A save or open dialog, as the engine asks for one.
struct FileDialogRequest {
  WindowRef owner = 0;
  std::string initialDirectory;                              // with its trailing '/', or empty
  std::string fileName;                                      // pre-filled name
  std::vector<std::pair<std::string, std::string>> filters;  // (text, pattern)
  int selectedFilter = 0;                                    // index into filters
  std::string defaultExtension;                              // without the dot
  bool promptOverwrite = false;
  bool pathMustExist = false;
  // A save dialog the file loop opens because an output exists: the path
  // that may not be written, and why.
  enum class Refusal { None, Exists, RunsOwn, KeptExisting };
  std::string refusedPath;
  Refusal refusal = Refusal::None;
  // Why another name is asked for ("NAME already exists"), for the
  // dialog's title; empty when no name was refused.
  std::string refusalText() const;
};

// The controls of the progress window that the file loop drives. The host
// builds them; the engine's ProgressWindow owns the cancel flag and installs
// the Cancel button's handler.
class ProgressView {
 public:
  virtual ~ProgressView() = default;
  virtual WindowRef handle() const = 0;
  virtual void setTitle(const std::string& text) = 0;
  virtual void setCountText(const std::string& text) = 0;      // control 1037
  virtual void setPathText(const std::string& text) = 0;       // control 1039
  virtual void setOperationText(const std::string& text) = 0;  // control 1038
  virtual void setPercentRange(int low, int high) = 0;         // bar 1001
  virtual void setPercent(int position) = 0;
  virtual void setFileRange(int count) = 0;  // bar 1000: 0..count, step 1
  virtual void stepFile() = 0;
  // The bytes of the whole run processed so far, of `total`: a view that
  // shows them may let bar 1000 follow the bytes rather than the files.
  virtual void setBytes(uint64_t /*done*/, uint64_t /*total*/) {}
  virtual void setCancelEnabled(bool enabled) = 0;
  virtual void setVisible(bool visible) = 0;
  virtual void centreOnOwner() = 0;
  // The view calls `handler` when its Cancel button is pressed.
  virtual void setCancelHandler(std::function<void()> handler) = 0;
};

// A progress window nobody sees: every call does nothing. Hosts without a
// screen (scripts, benchmarks, fuzz targets) hand it to the file loop.
class NullProgressView : public ProgressView {
 public:
  WindowRef handle() const override { return 0; }
  void setTitle(const std::string&) override {}
  void setCountText(const std::string&) override {}
  void setPathText(const std::string&) override {}
  void setOperationText(const std::string&) override {}
  void setPercentRange(int, int) override {}
  void setPercent(int) override {}
  void setFileRange(int) override {}
  void stepFile() override {}
  void setCancelEnabled(bool) override {}
  void setVisible(bool) override {}
  void centreOnOwner() override {}
  void setCancelHandler(std::function<void()>) override {}
};

// How the engine talks to a person: message boxes, the progress window,
// event pumping, file dialogs and the owner window's notices. Message boxes
// and file dialogs may be called from the worker thread; a GUI host
// marshals them to its UI thread. Only the message box is required; every
// other call has the answer of a host without a screen (nothing shown, every
// dialog cancelled, no window found).
class Host {
 public:
  virtual ~Host() = default;

  virtual MessageAnswer messageBox(const std::string& text, const std::string& caption,
                                   MessageButtons buttons, MessageIcon icon, WindowRef owner) = 0;

  // The progress window's controls, created modeless with the given parent.
  // The view calls onCancel of its ProgressWindow when Cancel is pressed.
  virtual std::unique_ptr<ProgressView> createProgressView(WindowRef /*parent*/) {
    return std::make_unique<NullProgressView>();
  }

  // Dispatches the events already pending, for at most `budget`; returns at
  // once when none is pending (the caller's wait loop does the waiting).
  virtual void pumpEvents(std::chrono::milliseconds /*budget*/) {}

  // Whether saveFileDialog may be answered by a person. A host that never
  // asks has its outputs settled before a file is read, so that an output
  // it may not replace costs no work.
  virtual bool asksForNames() const { return false; }
  // Empty when the user cancelled.
  virtual std::optional<std::string> saveFileDialog(const FileDialogRequest& /*request*/) {
    return std::nullopt;
  }
  virtual std::optional<std::string> openFileDialog(const FileDialogRequest& /*request*/) {
    return std::nullopt;
  }
  virtual std::optional<std::string> browseForFolder(const std::string& /*title*/, WindowRef /*owner*/) {
    return std::nullopt;
  }

  // The owner's enable and disable notices, and the search for a top-level
  // window by its exact title.
  virtual void postEnableNotice(WindowRef /*owner*/, bool /*enable*/) {}
  virtual bool topLevelWindowExists(const std::string& /*title*/) { return false; }

  // The thread's active window, owner of the per-file question.
  virtual WindowRef activeWindow() { return 0; }

  // Runs a dialog model modally over `parent`: builds its controls from the
  // model's template, binds them to the model and forwards every click,
  // focus change and spin change until the model ends. Returns the model's
  // result: 1 (OK) or 2 (Cancel).
  virtual int runDialog(DialogModel& /*dialog*/, WindowRef /*parent*/) { return 2; }
  // The same for a property sheet and its pages.
  virtual int runPropertySheet(PropertySheetModel& /*sheet*/, WindowRef /*parent*/) { return 2; }

  // Shows the busy cursor while `busy` is true.
  virtual void setWaitCursor(bool /*busy*/) {}

  // What became of a file of the run: called on the run's thread once for
  // every file its loop reached, after the file's step ended; `filesRemain`
  // says whether files follow it. Returns whether the run goes on. The
  // default shows the file's boxes (fileMessages; the progress window
  // `progress` owns some) and, while files remain, asks the per-file
  // question; a host that tells in its own words replaces it.
  virtual bool fileFinished(const FileResult& result, WindowRef progress, bool filesRemain);

  // A line of a step's running account (the wipe's "NAME...deleted."),
  // from the worker thread. A host without a place for it drops it.
  virtual void notice(const std::string& /*text*/) {}
};

}  // namespace kv
