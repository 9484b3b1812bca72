#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/dialogs/dialog_model.h"

namespace kv {
class HexKeyEditor;
}

namespace kv::test {

// The state of one control, as the in-memory table keeps it.
struct ControlState {
  ControlKind kind = ControlKind::Label;
  std::string text;
  bool checked = false;
  bool enabled = true;
  bool visible = true;
  bool readOnly = false;
  bool password = false;
  bool digitsOnly = false;
  int lengthLimit = 0;
  int spinLow = 0, spinHigh = 100, spinPosition = 0;
  int buddy = 0;
  std::vector<SpinAcceleration> spinAcceleration;  // empty: never set
  int redraws = 0;
};

// DialogControls over an in-memory table built from a dialog template.
// Asking for an identifier the template does not have fails the test.
class ControlTable : public DialogControls {
 public:
  explicit ControlTable(const DialogTemplate& dialogTemplate);

  const ControlState& state(int id) const;
  ControlState& state(int id);
  bool has(int id) const { return states_.count(id) != 0; }
  int focus() const { return focus_; }
  int defaultButton() const { return defaultButton_; }
  const DialogTemplate& dialogTemplate() const { return template_; }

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
  DialogTemplate template_;
  std::map<int, ControlState> states_;
  int focus_ = 0;
  int defaultButton_ = 0;
};

// What a test script does with a running dialog, as a person would.
class ScriptedDialog {
 public:
  ScriptedDialog(DialogModel& model, ControlTable& table) : model_(model), table_(table) {}

  DialogModel& model() { return model_; }
  const ControlState& control(int id) const { return table_.state(id); }
  std::string text(int id) const { return table_.text(id); }
  bool checked(int id) const { return table_.checked(id); }
  int focus() const { return table_.focus(); }
  int defaultButton() const { return table_.defaultButton(); }
  bool ended() const { return model_.ended(); }

  // Replaces the control's text as typing would: nothing in a read-only or
  // disabled box; letters lowered in a lower-case box; non-digits refused
  // in a digits-only box; characters past the length limit refused.
  void type(int id, const std::string& text);
  // Clicks a push button, check box (toggles) or radio button (selects it,
  // clearing the rest of its group). Nothing happens when it is disabled.
  void click(int id);
  void focusOn(int id);
  // One press of a spin's arrow (+1 up, -1 down).
  void spin(int id, int delta);
  HexKeyEditor& hex(int id);

 private:
  DialogModel& model_;
  ControlTable& table_;
};

// A running property sheet.
class ScriptedSheet {
 public:
  ScriptedSheet(PropertySheetModel& sheet, std::vector<ControlTable>& tables);
  ScriptedDialog page(int index);
  int activePage() const { return sheet_.activePage(); }
  bool switchTo(int index) { return sheet_.setActivePage(index); }
  bool ok() { return sheet_.pressOk(); }
  void cancel() { sheet_.pressCancel(); }
  PropertySheetModel& sheet() { return sheet_; }

 private:
  PropertySheetModel& sheet_;
  std::vector<ControlTable>& tables_;
};

}  // namespace kv::test
