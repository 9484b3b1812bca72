#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>

#include "engine/dialogs/dialog_controls.h"

class QWidget;

namespace kv::ui {

class SpinEdit;

// DialogControls on real widgets, addressed by control id. A spin and its
// buddy edit are one SpinEdit: the spin id answers for the arrows, the buddy
// id for the edit.
class ControlWidgets : public DialogControls {
 public:
  void add(int id, QWidget* widget) { widgets_[id] = widget; }
  void addSpin(int spinId, SpinEdit* spin);
  QWidget* widget(int id) const;

  std::string text(int id) const override;
  void setText(int id, const std::string& text) override;
  bool checked(int id) const override;
  void setChecked(int id, bool checked) override;
  bool enabled(int id) const override;
  void setEnabled(int id, bool enabled) override;
  void setVisible(int id, bool visible) override;
  void setReadOnly(int id, bool readOnly) override;
  void setPasswordStyle(int id, bool password) override;
  void setLengthLimit(int id, int characters) override;
  void setDigitsOnly(int id, bool digitsOnly) override;
  void setSpinRange(int id, int low, int high) override;
  int spinPosition(int id) const override;
  void setSpinPosition(int id, int position) override;
  void setSpinAcceleration(int id, const std::vector<SpinAcceleration>& steps) override;
  void setFocus(int id) override;
  void setDefaultButton(int id) override;
  void redraw(int id) override;

 private:
  std::map<int, QWidget*> widgets_;
};

QString toQString(const std::string& text);
std::string toStdString(const QString& text);

}  // namespace kv::ui
