#include "engine/ops/progress_window.h"

#include <mutex>

#include "engine/job/file_task.h"

namespace kv {

ProgressWindow::ProgressWindow(std::unique_ptr<ProgressView> view) : view_(std::move(view)) {
  view_->setCancelHandler([this] { onCancel(); });
}

ProgressWindow::~ProgressWindow() { view_->setCancelHandler(nullptr); }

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
