#pragma once

#include <functional>

#include "engine/dialogs/dialog_controls.h"
#include "ui/control_widgets.h"

class QWidget;
class QBoxLayout;

namespace kv {
class DialogModel;
}

namespace kv::ui {

// Builds the widgets of a dialog or property page from its template into
// `container`, top to bottom in template order: a label and the field after
// it share a row, an edit driven by a spin becomes one spin box, push
// buttons join the row before them, radio buttons and check boxes after a
// group box sit inside it, and OK, Cancel and every button after them form
// the bottom row (only when `withButtonRow`). Each widget is named after its
// control id and bound in `controls`; clicks, edits, focus and spin steps go
// to `model`, and `afterEvent` runs after each one so the caller can see
// whether the model ended.
void buildDialogControls(const DialogTemplate& dialogTemplate, QWidget* container, DialogModel& model,
                         ControlWidgets& controls, bool withButtonRow, std::function<void()> afterEvent);

}  // namespace kv::ui
