/*
 * Binds a progress view to an atomic cancel flag. The first window alive is recorded in a
 * mutex-guarded process-wide pointer, so cancelShownProgressWindow can press Cancel in it. The
 * destructor clears that pointer and detaches the view's cancel handler.
 */
#include "engine/ops/progress_window.h"

#include <mutex>

namespace kv {

namespace {
// The progress window of the run in the slot (one run at a time).
std::mutex shownMutex;
ProgressWindow* shown = nullptr;
}  // namespace

ProgressWindow::ProgressWindow(std::unique_ptr<ProgressView> view) : view_(std::move(view)) {
  view_->setCancelHandler([this] { onCancel(); });
  std::lock_guard<std::mutex> guard(shownMutex);
  // A window built while another is recorded stays unrecorded and cannot be cancelled from
  // outside.
  if (shown == nullptr) shown = this;
}

ProgressWindow::~ProgressWindow() {
  {
    std::lock_guard<std::mutex> guard(shownMutex);
    if (shown == this) shown = nullptr;
  }
  view_->setCancelHandler(nullptr);
}

bool cancelShownProgressWindow() {
  ProgressWindow* window;
  {
    std::lock_guard<std::mutex> guard(shownMutex);
    window = shown;
  }
  // The lock is released before onCancel runs.
  if (window == nullptr) return false;
  window->onCancel();
  return true;
}

void ProgressWindow::onInit() {
  view_->setTitle("Korvessan is working...");
  view_->setCountText("");
  view_->centreOnOwner();
  cancel_.store(false);
  view_->setPercentRange(0, 101);
  view_->setPercent(0);
}

void ProgressWindow::onCancel() {
  view_->setCancelEnabled(false);
  view_->setCountText("Waiting for operation to complete.");
  // Atomic, so cancelRequested may read it on another thread than the one pressing Cancel.
  cancel_.store(true);
}

bool ProgressWindow::cancelRequested() const { return cancel_.load(); }

}  // namespace kv
