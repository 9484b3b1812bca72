#include "engine/ops/progress_window.h"

#include <mutex>

#include "engine/job/file_task.h"

namespace kv {

namespace {
// The progress window of the run in the slot (one run at a time).
std::mutex shownMutex;
ProgressWindow* shown = nullptr;
}  // namespace

ProgressWindow::ProgressWindow(std::unique_ptr<ProgressView> view) : view_(std::move(view)) {
  view_->setCancelHandler([this] { onCancel(); });
  std::lock_guard<std::mutex> guard(shownMutex);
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
  if (window == nullptr) return false;
  window->onCancel();
  return true;
}

void ProgressWindow::onInit() {
  view_->setTitle("Korvessan is working...");
  view_->setCountText("");
  view_->centreOnOwner();
  {
    std::lock_guard<std::mutex> guard(EngineLock);
    cancel_ = 0;
  }
  view_->setPercentRange(0, 101);
  view_->setPercent(0);
}

void ProgressWindow::onCancel() {
  view_->setCancelEnabled(false);
  view_->setCountText("Waiting for operation to complete.");
  std::lock_guard<std::mutex> guard(EngineLock);
  cancel_ = 1;
}

bool ProgressWindow::cancelRequested() const {
  std::lock_guard<std::mutex> guard(EngineLock);
  return cancel_ != 0;
}

}  // namespace kv
