#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <vector>

#include "engine/dialogs/dialog_controls.h"

class QLineEdit;
class QToolButton;

namespace kv::ui {

// An up-down control with its buddy edit: the edit holds whatever the
// person types (also nothing, or a number out of range, which the dialog's
// model then refuses), and each arrow press or Up/Down key moves the number
// within the range: by one, and faster while an arrow or key is held, as
// the acceleration steps say. The position is read back from the edit (the
// last position set when the edit holds no number).
// `stepping(position, delta)` is asked first and may refuse the step.
class SpinEdit : public QWidget {
 public:
  SpinEdit(QWidget* parent, std::function<bool(int position, int delta)> stepping,
           std::function<void()> stepped);

  QLineEdit* edit() const { return edit_; }
  void setRange(int low, int high);
  int position() const;
  void setPosition(int position);
  void step(int delta);
  void setAcceleration(const std::vector<SpinAcceleration>& steps);
  // The move of one step `held` after the arrow or key went down.
  int increment(std::chrono::milliseconds held) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int heldIncrement() const;

  QLineEdit* edit_;
  QToolButton* up_;
  QToolButton* down_;
  int low_ = 0;
  int high_ = 100;
  int position_ = 0;
  std::vector<SpinAcceleration> acceleration_{{0, 1}, {2, 5}, {5, 20}};
  QElapsedTimer held_;  // since the arrow or key went down
  std::function<bool(int, int)> stepping_;
  std::function<void()> stepped_;
};

}  // namespace kv::ui
