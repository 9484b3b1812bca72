#include "support/scripted_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kv::test {

ControlTable::ControlTable(const DialogTemplate& dialogTemplate) : template_(dialogTemplate) {
  for (const ControlTemplate& c : template_.controls) {
    // Controls with id 0 have no state and cannot be addressed. Edits start empty while other
    // controls take the template's text, and the last DefaultButton in the template is the
    // default.
    if (c.id == 0) continue;
    ControlState& s = states_[c.id];
    s.kind = c.kind;
    s.text = c.kind == ControlKind::Edit ? std::string() : c.text;
    s.readOnly = c.readOnly;
    s.password = c.password;
    s.digitsOnly = c.digitsOnly;
    s.lengthLimit = c.lengthLimit;
    s.buddy = c.buddy;
    if (c.kind == ControlKind::DefaultButton) defaultButton_ = c.id;
  }
  // IDOK and IDCANCEL always exist, and their kinds are set even when the template already gave
  // them.
  states_[IDOK].kind = ControlKind::DefaultButton;
  states_[IDCANCEL].kind = ControlKind::PushButton;
}

const ControlState& ControlTable::state(int id) const {
  auto it = states_.find(id);
  // Records a gtest failure naming the dialog, then throws so the test stops at the call that
  // asked.
  if (it == states_.end()) {
    ADD_FAILURE() << "dialog " << template_.id << " has no control " << id;
    throw std::out_of_range("no such control");
  }
  return it->second;
}
ControlState& ControlTable::state(int id) {
  // The non-const overload reuses the const lookup so that both report a missing control the same
  // way.
  return const_cast<ControlState&>(static_cast<const ControlTable&>(*this).state(id));
}

std::string ControlTable::text(int id) const { return state(id).text; }
void ControlTable::setText(int id, const std::string& text) { state(id).text = text; }
bool ControlTable::checked(int id) const { return state(id).checked; }
void ControlTable::setChecked(int id, bool checked) { state(id).checked = checked; }
bool ControlTable::enabled(int id) const { return state(id).enabled; }
void ControlTable::setEnabled(int id, bool enabled) { state(id).enabled = enabled; }
void ControlTable::setVisible(int id, bool visible) { state(id).visible = visible; }
void ControlTable::setReadOnly(int id, bool readOnly) { state(id).readOnly = readOnly; }
void ControlTable::setPasswordStyle(int id, bool password) { state(id).password = password; }
void ControlTable::setLengthLimit(int id, int characters) { state(id).lengthLimit = characters; }
void ControlTable::setDigitsOnly(int id, bool digitsOnly) { state(id).digitsOnly = digitsOnly; }
void ControlTable::setSpinRange(int id, int low, int high) {
  state(id).spinLow = low;
  state(id).spinHigh = high;
}
int ControlTable::spinPosition(int id) const { return state(id).spinPosition; }
void ControlTable::setSpinPosition(int id, int position) {
  ControlState& s = state(id);
  // The bounds are ordered first, so a range set as 10..0 still clamps 15 to 10; the buddy edit
  // then shows the new position.
  s.spinPosition = std::clamp(position, std::min(s.spinLow, s.spinHigh), std::max(s.spinLow, s.spinHigh));
  if (s.buddy != 0) state(s.buddy).text = std::to_string(s.spinPosition);
}
void ControlTable::setSpinAcceleration(int id, const std::vector<SpinAcceleration>& steps) {
  state(id).spinAcceleration = steps;
}
void ControlTable::setFocus(int id) {
  // Looked up only so that an unknown id fails the test.
  state(id);
  focus_ = id;
}
void ControlTable::setDefaultButton(int id) {
  state(id);
  defaultButton_ = id;
}
void ControlTable::redraw(int id) { ++state(id).redraws; }

// Replaces the text rather than appending. Read-only or disabled controls keep theirs. The limit
// counts only the characters kept: with a limit of 3, digits only, "a1b234" gives "123". A limit
// of 0 means no limit.
void ScriptedDialog::type(int id, const std::string& text) {
  ControlState& s = table_.state(id);
  if (s.readOnly || !s.enabled) return;
  std::string typed;
  for (char c : text) {
    if (s.lengthLimit > 0 && static_cast<int>(typed.size()) >= s.lengthLimit) break;
    if (s.digitsOnly && !std::isdigit(static_cast<unsigned char>(c))) continue;
    typed += c;
  }
  s.text = typed;
}

void ScriptedDialog::click(int id) {
  ControlState& s = table_.state(id);
  // A disabled control neither changes nor reaches the model.
  if (!s.enabled) return;
  if (s.kind == ControlKind::CheckBox) {
    s.checked = !s.checked;
  } else if (s.kind == ControlKind::RadioButton) {
    // The radio's group: from the last group start at or before it to the
    // next group start.
    const auto& controls = table_.dialogTemplate().controls;
    auto self = std::find_if(controls.begin(), controls.end(), [&](const auto& c) { return c.id == id; });
    auto first = self;
    while (first != controls.begin() && !first->groupStart) --first;
    for (auto it = first; it != controls.end(); ++it) {
      if (it != first && it->groupStart) break;
      if (it->kind == ControlKind::RadioButton) table_.state(it->id).checked = it->id == id;
    }
  }
  // The model is told after the check state has changed, so it reads the new state.
  model_.buttonClicked(id);
}

void ScriptedDialog::focusOn(int id) {
  table_.setFocus(id);
  model_.focusReceived(id);
}

void ScriptedDialog::spin(int id, int delta) {
  ControlState& s = table_.state(id);
  if (!s.enabled) return;
  int position = s.spinPosition;
  if (s.buddy != 0) {
    // Like a real spin box, the position is read back from the buddy.
    try {
      // Text that does not parse leaves the stored position in place.
      position = std::stoi(table_.state(s.buddy).text);
    } catch (const std::exception&) {
    }
  }
  // The model sees the position before the move and may refuse it; the new position is clamped and
  // echoed to the buddy.
  if (!model_.spinChanging(id, position, delta)) return;
  table_.setSpinPosition(id, position + delta);
}

HexKeyEditor& ScriptedDialog::hex(int id) {
  HexKeyEditor* editor = model_.hexEditor(id);
  if (editor == nullptr) throw std::out_of_range("no hex editor there");
  return *editor;
}

ScriptedSheet::ScriptedSheet(PropertySheetModel& sheet, std::vector<ControlTable>& tables)
    : sheet_(sheet), tables_(tables) {}

ScriptedDialog ScriptedSheet::page(int index) {
  // A fresh ScriptedDialog is built on each call; at() throws when there are fewer tables than
  // pages.
  return ScriptedDialog(sheet_.page(index), tables_.at(static_cast<size_t>(index)));
}

}  // namespace kv::test
