#pragma once

class QDialog;

namespace kv::ui {

// Keeps `dialog` within the screen it opens on. When it is shown and its
// content needs more room than the screen has (a small screen, or a large
// scale factor), the content moves into a scroll area and the dialog takes
// the room there is; otherwise nothing changes.
void keepOnScreen(QDialog* dialog);

}  // namespace kv::ui
