/*
 * Implements the dialog controls interface on Qt widgets kept in a map from control id to widget
 * pointer, so the dialog model can read and change controls by id alone. Each call looks the id up
 * with widget(), then casts to the widget kind the operation needs and does nothing when the id is
 * unknown or the widget is of another kind. Spin operations reach SpinEdit objects registered
 * through addSpin, while text, check and edit operations reach the widgets registered through add.
 */
#include "ui/control_widgets.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "ui/spin_edit.h"

namespace kv::ui {

// The explicit length keeps the whole string, embedded zero bytes included, instead of stopping at
// the first one.
QString toQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toStdString(const QString& text) { return text.toUtf8().toStdString(); }

// Stored as a plain widget pointer under the spin's id; the spin calls below find it again with
// dynamic_cast.
void ControlWidgets::addSpin(int spinId, SpinEdit* spin) { widgets_[spinId] = spin; }

// An unknown id gives nullptr, which every caller below treats as "do nothing" or as an empty,
// false or zero answer.
QWidget* ControlWidgets::widget(int id) const {
  const auto found = widgets_.find(id);
  return found == widgets_.end() ? nullptr : found->second;
}

// Edits, labels and buttons are tried in that order; any other widget, or an unknown id, reads as
// an empty string.
std::string ControlWidgets::text(int id) const {
  QWidget* w = widget(id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return toStdString(edit->text());
  if (auto* label = qobject_cast<QLabel*>(w)) return toStdString(label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return toStdString(button->text());
  return {};
}

void ControlWidgets::setText(int id, const std::string& text) {
  QWidget* w = widget(id);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(toQString(text));
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(toQString(text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(toQString(text));
  }
}

bool ControlWidgets::checked(int id) const {
  auto* button = qobject_cast<QAbstractButton*>(widget(id));
  return button != nullptr && button->isChecked();
}

void ControlWidgets::setChecked(int id, bool checked) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget(id))) {
    // Radio buttons of an exclusive group cannot be cleared one by one.
    const bool exclusive = button->autoExclusive();
    // Exclusivity is dropped only when clearing, then put back, so checking a radio still unchecks
    // its siblings.
    if (!checked) button->setAutoExclusive(false);
    button->setChecked(checked);
    button->setAutoExclusive(exclusive);
  }
}

bool ControlWidgets::enabled(int id) const {
  QWidget* w = widget(id);
  return w != nullptr && w->isEnabled();
}

void ControlWidgets::setEnabled(int id, bool enabled) {
  if (QWidget* w = widget(id)) w->setEnabled(enabled);
}

void ControlWidgets::setVisible(int id, bool visible) {
  if (QWidget* w = widget(id)) w->setVisible(visible);
}

void ControlWidgets::setReadOnly(int id, bool readOnly) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget(id))) {
    edit->setReadOnly(readOnly);
    // A box that only shows a value is no stop of the Tab key: a dialog
    // opens with the focus in its first box that takes input.
    edit->setFocusPolicy(readOnly ? Qt::ClickFocus : Qt::StrongFocus);
  }
}

void ControlWidgets::setPasswordStyle(int id, bool password) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget(id))) {
    edit->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
  }
}

void ControlWidgets::setLengthLimit(int id, int characters) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget(id)))
    edit->setMaxLength(characters > 0 ? characters : 32767);
}

void ControlWidgets::setDigitsOnly(int id, bool digitsOnly) {
  auto* edit = qobject_cast<QLineEdit*>(widget(id));
  if (edit == nullptr) return;
  const QValidator* old = edit->validator();
  // The new validator is owned by the edit; the old one is deleted only after it has been
  // replaced. The pattern also accepts an empty text.
  edit->setValidator(digitsOnly ? new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit)
                                : nullptr);
  delete old;
}

void ControlWidgets::setSpinRange(int id, int low, int high) {
  if (auto* spin = dynamic_cast<SpinEdit*>(widget(id))) spin->setRange(low, high);
}

int ControlWidgets::spinPosition(int id) const {
  auto* spin = dynamic_cast<SpinEdit*>(widget(id));
  return spin != nullptr ? spin->position() : 0;
}

void ControlWidgets::setSpinPosition(int id, int position) {
  if (auto* spin = dynamic_cast<SpinEdit*>(widget(id))) spin->setPosition(position);
}

void ControlWidgets::setSpinAcceleration(int id, const std::vector<SpinAcceleration>& steps) {
  if (auto* spin = dynamic_cast<SpinEdit*>(widget(id))) spin->setAcceleration(steps);
}

void ControlWidgets::setFocus(int id) {
  if (QWidget* w = widget(id)) w->setFocus(Qt::OtherFocusReason);
}

void ControlWidgets::setDefaultButton(int id) {
  // Every push button is visited: only the one whose id matches becomes default, and an id that is
  // no push button leaves none default.
  for (const auto& [each, w] : widgets_) {
    if (auto* button = qobject_cast<QPushButton*>(w)) button->setDefault(each == id);
  }
}

void ControlWidgets::redraw(int id) {
  if (QWidget* w = widget(id)) w->update();
}

}  // namespace kv::ui
