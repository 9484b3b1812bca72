#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/job/host.h"

namespace kv {

// The modeless progress window of a run: its texts and bars through the
// host's view, and its cancel flag.
class ProgressWindow {
 public:
  explicit ProgressWindow(std::unique_ptr<ProgressView> view);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  WindowRef handle() const { return view_->handle(); }
  ProgressView& view() { return *view_; }

  // Title "Korvessan is working...", count text empty, centred, cancel
  // flag 0, percent bar 0..101 at 0.
  void onInit();
  // Cancel button: disabled, "Waiting for operation to complete.", flag set.
  void onCancel();
  bool cancelRequested() const;

 private:
  std::unique_ptr<ProgressView> view_;
  std::atomic<bool> cancel_{false};
};

// Presses Cancel in the progress window the process shows, as its button
// does; false when none is shown (no run, or its dialogs are still open).
// Call it on the thread that runs the window.
bool cancelShownProgressWindow();

}  // namespace kv
