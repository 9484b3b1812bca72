#pragma once

#include <functional>

#include "engine/dialogs/dialog_controls.h"
#include "ui/control_widgets.h"

class QWidget;

namespace kv {
class DialogModel;
}

namespace kv::ui {

// Builds the widgets of a dialog or property page from its template into
// `container`, row by row as the template places them: group boxes hold
// their rows, consecutive caption rows line up in a grid (caption, field,
// buttons), an edit followed by the spin that drives it becomes one spin
// box, and the row with the default button sits at the bottom on the right.
// Each widget is named after its control id and bound in `controls`;
// clicks, edits, focus and spin steps go to `model`, and `afterEvent` runs
// after each one so the caller can see whether the model ended.
void buildDialogControls(const DialogTemplate& dialogTemplate, QWidget* container, DialogModel& model,
                         ControlWidgets& controls, std::function<void()> afterEvent);

}  // namespace kv::ui
