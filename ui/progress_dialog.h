#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "engine/job/host.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kv::ui {

// The progress window: the file count, the path and the operation, the
// percent bar of the file in work, the bar of files done, and Cancel. It is
// modeless; the file loop drives it from the UI thread while it waits for
// the worker.
class ProgressDialog : public QDialog {
 public:
  explicit ProgressDialog(QWidget* parent);

  QLabel* countLabel() const { return count_; }
  QLabel* pathLabel() const { return path_; }
  QLabel* operationLabel() const { return operation_; }
  QProgressBar* percentBar() const { return percent_; }
  QProgressBar* fileBar() const { return files_; }
  QPushButton* cancelButton() const { return cancel_; }
  void setCancelHandler(std::function<void()> handler) { onCancel_ = std::move(handler); }

 protected:
  // Escape and the close button are Cancel; the window stays until the loop
  // ends.
  void reject() override;

 private:
  QLabel* count_;
  QLabel* path_;
  QLabel* operation_;
  QProgressBar* percent_;
  QProgressBar* files_;
  QPushButton* cancel_;
  std::function<void()> onCancel_;
};

// The engine's view of a ProgressDialog. The dialog is deleted with the view.
class ProgressDialogView : public ProgressView {
 public:
  explicit ProgressDialogView(QWidget* parent);
  ~ProgressDialogView() override;

  ProgressDialog& dialog() { return *dialog_; }

  WindowRef handle() const override;
  void setTitle(const std::string& text) override;
  void setCountText(const std::string& text) override;
  void setPathText(const std::string& text) override;
  void setOperationText(const std::string& text) override;
  void setPercentRange(int low, int high) override;
  void setPercent(int position) override;
  void setFileRange(int count) override;
  void stepFile() override;
  // Bar 1000 follows the bytes from then on (until setFileRange).
  void setBytes(uint64_t done, uint64_t total) override;
  void setCancelEnabled(bool enabled) override;
  void setVisible(bool visible) override;
  void centreOnOwner() override;
  void setCancelHandler(std::function<void()> handler) override;

 private:
  ProgressDialog* dialog_;
  bool byBytes_ = false;
};

}  // namespace kv::ui
