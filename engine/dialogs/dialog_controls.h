#pragma once

#include <string>
#include <vector>

namespace kv {

// Fixed identifiers of the standard buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

enum class ControlKind {
  Label,  // static text
  Edit,   // single-line edit
  CheckBox,
  RadioButton,  // auto radio button; a group runs from a `groupStart` to the next one
  PushButton,
  DefaultButton,
  GroupBox,
  Spin,       // up-down control bound to the edit `buddy`
  HexEditor,  // the hex key editor control; the model exposes it by id
};

// One control of a dialog template. Static labels without an identifier
// carry id 0.
struct ControlTemplate {
  int id = 0;
  ControlKind kind = ControlKind::Label;
  std::string text;
  bool groupStart = false;  // first control of a tab/radio group
  bool readOnly = false;
  bool password = false;
  bool digitsOnly = false;
  // Edit: the most characters it takes (0: the control's default). Label
  // without text of its own: the longest value it shows, which the view
  // keeps room for from the start (0: none kept).
  int lengthLimit = 0;
  int buddy = 0;  // spin: the edit it drives
  // Where the control sits. Views lay controls out in rows rather than at
  // pixel positions: a row starts at a control without `sameRow` and takes
  // the `sameRow` controls after it; a group box starts a row of its own and
  // holds the rows after it that are `inGroupBox`.
  bool sameRow = false;
  bool inGroupBox = false;
  int labelFor = 0;  // label: the control it names (its keyboard buddy)
};

// A dialog or property page as the resources describe it: the controls in
// tab order, top to bottom, row by row. The view names each widget after its
// identifier.
struct DialogTemplate {
  int id = 0;
  std::string caption;
  int width = 0, height = 0;  // dialog units, for the view's proportions
  std::vector<ControlTemplate> controls;
};

// How a held spin arrow speeds up: from `seconds` after the press on, each
// repeat moves the position by `increment`.
struct SpinAcceleration {
  int seconds = 0;
  int increment = 1;
  bool operator==(const SpinAcceleration&) const = default;
};

// How a model reads and writes its controls, by identifier. The Qt view
// binds it to widgets; the scripted host to an in-memory table.
class DialogControls {
 public:
  virtual ~DialogControls() = default;

  virtual std::string text(int id) const = 0;
  virtual void setText(int id, const std::string& text) = 0;
  virtual bool checked(int id) const = 0;  // check boxes and radio buttons
  virtual void setChecked(int id, bool checked) = 0;
  virtual bool enabled(int id) const = 0;
  virtual void setEnabled(int id, bool enabled) = 0;
  // A hidden control takes no room in its window.
  virtual void setVisible(int id, bool visible) = 0;
  virtual void setReadOnly(int id, bool readOnly) = 0;
  virtual void setPasswordStyle(int id, bool password) = 0;
  virtual void setLengthLimit(int id, int characters) = 0;
  virtual void setDigitsOnly(int id, bool digitsOnly) = 0;
  // Spins: the range, and the position (also shown in the buddy edit).
  virtual void setSpinRange(int id, int low, int high) = 0;
  virtual int spinPosition(int id) const = 0;
  virtual void setSpinPosition(int id, int position) = 0;
  // Replaces how the spin speeds up while an arrow is held (steps in
  // ascending `seconds`; before the first, the first step's increment). A
  // spin that is never given steps moves by 1, after 2 s by 5 and after 5 s
  // by 20.
  virtual void setSpinAcceleration(int id, const std::vector<SpinAcceleration>& steps) = 0;
  virtual void setFocus(int id) = 0;
  virtual void setDefaultButton(int id) = 0;
  // Asks the view to repaint a custom control (the hex editors).
  virtual void redraw(int id) = 0;
};

// Selects `id` among the radio buttons `ids` and clears the others.
void checkRadioButton(DialogControls& controls, const std::vector<int>& ids, int id);

}  // namespace kv
