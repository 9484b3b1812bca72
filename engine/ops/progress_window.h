#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/job/host.h"

namespace kv {

// The modeless progress window of a run: its texts and bars through the
// host's view, and the cancel flag, which is touched only under EngineLock.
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
  int32_t cancel_ = 0;  // EngineLock
};

}  // namespace kv
