/*
 * Implements an integer spin control: a line edit with two auto-repeating arrow buttons, and
 * Up/Down keys on the edit caught by an event filter. Both paths go through step, which reads the
 * number from the edit, lets the stepping callback refuse, clamps into range and calls stepped. A
 * timer started on press picks the step size from the acceleration table.
 */
#include "ui/spin_edit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kv::ui {

SpinEdit::SpinEdit(QWidget* parent, std::function<bool(int, int)> stepping, std::function<void()> stepped)
    : QWidget(parent),
      edit_(new QLineEdit(this)),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)),
      stepping_(std::move(stepping)),
      stepped_(std::move(stepped)) {
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* arrow : {up_, down_}) {
    arrow->setAutoRepeat(true);
    // Arrows take no focus, so typing stays in the edit, which is also the focus proxy.
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setFixedSize(18, 11);
  }
  up_->setObjectName("up");
  down_->setObjectName("down");
  for (QToolButton* arrow : {up_, down_})
    connect(arrow, &QToolButton::pressed, this, [this] { held_.start(); });
  connect(up_, &QToolButton::clicked, this, [this] { step(+heldIncrement()); });
  connect(down_, &QToolButton::clicked, this, [this] { step(-heldIncrement()); });
  edit_->installEventFilter(this);

  auto* arrows = new QVBoxLayout;
  arrows->setSpacing(0);
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->addWidget(up_);
  arrows->addWidget(down_);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->addWidget(edit_, 1);
  layout->addLayout(arrows);
  setFocusProxy(edit_);
}

void SpinEdit::setRange(int low, int high) {
  // Bounds are ordered either way, so setRange(10, 3) gives 3..10; the current position is not
  // clamped again here.
  low_ = std::min(low, high);
  high_ = std::max(low, high);
}

int SpinEdit::position() const {
  bool ok = false;
  const int value = edit_->text().toInt(&ok);
  // Text that is no number, such as empty text, falls back to the last position set; a typed
  // number comes back unclamped.
  return ok ? value : position_;
}

void SpinEdit::setPosition(int position) {
  position_ = std::clamp(position, low_, high_);
  edit_->setText(QString::number(position_));
}

void SpinEdit::setAcceleration(const std::vector<SpinAcceleration>& steps) {
  // An empty table is ignored so increment can always read front().
  if (!steps.empty()) acceleration_ = steps;
}

int SpinEdit::increment(std::chrono::milliseconds held) const {
  int increment = acceleration_.front().increment;
  for (const SpinAcceleration& each : acceleration_) {
    // The last matching entry in vector order wins: an entry of 2 seconds with increment 5 gives 5
    // once held 2500 ms.
    if (held >= std::chrono::seconds(each.seconds)) increment = each.increment;
  }
  return std::max(1, increment);
}

int SpinEdit::heldIncrement() const {
  return increment(std::chrono::milliseconds(held_.isValid() ? held_.elapsed() : 0));
}

void SpinEdit::step(int delta) {
  if (!isEnabled()) return;
  const int from = position();
  if (stepping_ && !stepping_(from, delta)) return;
  setPosition(from + delta);
  if (stepped_) stepped_();
}

bool SpinEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    const auto* press = static_cast<QKeyEvent*>(event);
    const int key = press->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      // Only a fresh press restarts the timer, so auto-repeated keys keep adding held time and
      // speed up.
      if (!press->isAutoRepeat()) held_.start();
      step(key == Qt::Key_Up ? +heldIncrement() : -heldIncrement());
      // Consumed, so the line edit never sees the arrow key.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kv::ui
