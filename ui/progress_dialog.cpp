/*
 * Builds the progress window and the engine-facing view that drives it. ProgressDialog lays out
 * three labels, two bars and Cancel. It routes both the button and reject() to one cancel handler,
 * which the view installs. The view owns the dialog and turns UTF-8 strings into label text. It
 * drives the all-files bar either by file count or by bytes, whichever was set last.
 */
#include "ui/progress_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/icons.h"
#include "ui/screen_fit.h"
#include "ui/window_ref.h"

namespace kv::ui {

namespace {

QString fromUtf8(const std::string& text) {
  // The explicit size converts the whole string, embedded nulls included, without scanning for a
  // terminator.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QProgressBar* makeBar(QWidget* parent, const char* name) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  // Bars show no text, and they start at 0 of 100 until the view sets their range.
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  bar->setValue(0);
  return bar;
}

}  // namespace

ProgressDialog::ProgressDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("progressWindow");
  // Modeless, so the file loop keeps running while the window shows.
  setModal(false);
  setWindowIcon(libraryIcon());
  count_ = new QLabel(this);
  count_->setObjectName("1037");
  path_ = new QLabel(this);
  path_->setObjectName("1039");
  // Long paths are cut in the middle rather than widening the window.
  path_->setMinimumWidth(360);
  path_->setTextFormat(Qt::PlainText);
  operation_ = new QLabel(this);
  operation_->setObjectName("1038");
  percent_ = makeBar(this, "1001");
  percent_->setAccessibleName(tr("Current file"));
  files_ = makeBar(this, "1000");
  files_->setAccessibleName(tr("All files"));
  setAccessibleDescription(tr("Progress of the current file and of all files"));
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName("2");
  // Cancel does nothing until setCancelHandler has given a handler, because an empty std::function
  // is skipped.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (onCancel_) onCancel_();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(count_);
  layout->addWidget(path_);
  layout->addWidget(operation_);
  layout->addWidget(percent_);
  layout->addWidget(files_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  keepOnScreen(this);
}

void ProgressDialog::reject() {
  // Escape and the close button cancel only while Cancel is enabled, and QDialog::reject is never
  // called, so the window itself stays open.
  if (cancel_->isEnabled() && onCancel_) onCancel_();
}

// The dialog is made hidden, under `parent`. The view deletes it, and deleting a child directly
// also unlinks it from that parent.
ProgressDialogView::ProgressDialogView(QWidget* parent) : dialog_(new ProgressDialog(parent)) {}

ProgressDialogView::~ProgressDialogView() { delete dialog_; }

WindowRef ProgressDialogView::handle() const { return refOf(dialog_); }

void ProgressDialogView::setTitle(const std::string& text) { dialog_->setWindowTitle(fromUtf8(text)); }

void ProgressDialogView::setCountText(const std::string& text) {
  dialog_->countLabel()->setText(fromUtf8(text));
}

void ProgressDialogView::setPathText(const std::string& text) {
  QLabel* label = dialog_->pathLabel();
  const QString full = fromUtf8(text);
  label->setToolTip(full);
  // The full path goes in the tooltip. The text is cut in the middle to the label's 360-pixel
  // minimum width, so a long path keeps its start and its file name around an ellipsis.
  label->setText(label->fontMetrics().elidedText(full, Qt::ElideMiddle, label->minimumWidth()));
}

void ProgressDialogView::setOperationText(const std::string& text) {
  dialog_->operationLabel()->setText(fromUtf8(text));
}

void ProgressDialogView::setPercentRange(int low, int high) { dialog_->percentBar()->setRange(low, high); }

void ProgressDialogView::setPercent(int position) { dialog_->percentBar()->setValue(position); }

void ProgressDialogView::setFileRange(int count) {
  // Back to counting files: the bar runs from 0 to count, and stepFile moves it again.
  byBytes_ = false;
  dialog_->fileBar()->setRange(0, count);
  dialog_->fileBar()->setValue(0);
}

void ProgressDialogView::setBytes(uint64_t done, uint64_t total) {
  // A zero total would divide by zero, so the call is ignored and the bar keeps its value.
  if (total == 0) return;
  constexpr int kSteps = 1000;
  QProgressBar* bar = dialog_->fileBar();
  // The range is set only on the first byte report, so later reports do not reset it.
  if (!byBytes_) bar->setRange(0, kSteps);
  byBytes_ = true;
  // `done` is capped at `total` and scaled to 1000 steps in uint64_t. For example, 3 of 12 bytes
  // gives 3*1000/12 = 250.
  bar->setValue(static_cast<int>(std::min<uint64_t>(done, total) * kSteps / total));
}

void ProgressDialogView::stepFile() {
  // While bytes drive the bar, file steps are ignored so they cannot move it away from the byte
  // position.
  if (byBytes_) return;
  QProgressBar* bar = dialog_->fileBar();
  // Clamped, so steps past the count leave the bar full.
  bar->setValue(std::min(bar->value() + 1, bar->maximum()));
}

void ProgressDialogView::setCancelEnabled(bool enabled) { dialog_->cancelButton()->setEnabled(enabled); }

void ProgressDialogView::setVisible(bool visible) { dialog_->setVisible(visible); }

void ProgressDialogView::centreOnOwner() {
  // The size is settled first, so that rect() below is the size that will show.
  dialog_->adjustSize();
  QWidget* owner = dialog_->parentWidget();
  QRect area;
  if (owner != nullptr && owner->isVisible()) {
    // A visible owner means centring over its top-level window's frame. Otherwise the primary
    // screen's free area is used, and with neither the dialog is not moved.
    area = owner->window()->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  // For example, an area centred at (500,400) and a dialog rect centred at (200,60) move the
  // dialog to (300,340).
  if (!area.isEmpty()) dialog_->move(area.center() - dialog_->rect().center());
}

void ProgressDialogView::setCancelHandler(std::function<void()> handler) {
  dialog_->setCancelHandler(std::move(handler));
}

}  // namespace kv::ui
