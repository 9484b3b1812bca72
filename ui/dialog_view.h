#pragma once

#include <QDialog>
#include <QFont>

#include "ui/control_widgets.h"

namespace kv {
class DialogModel;
class Host;
}  // namespace kv

namespace kv::ui {

// What a window's frame needs beside its title text: the window icon, the
// close, maximise and minimise buttons and the gaps between them.
inline constexpr int kTitleBarButtonsAllowance = 128;

// The font of window titles (the window manager's own is not known: the
// application's, bold, as most frames draw it).
QFont titleBarFont();

// A modal dialog built from a model's template and bound to it. The model
// decides everything: OK, Cancel, Escape and the close button go to it, and
// the dialog closes when the model ends.
class DialogView : public QDialog {
 public:
  DialogView(DialogModel& model, QWidget* parent);

  // Binds the model to the widgets and initialises it.
  void prepare(Host& host);
  // prepare(), then the dialog runs modally: 1 (OK) or 2 (Cancel).
  int run(Host& host);
  ControlWidgets& controls() { return controls_; }

 protected:
  void reject() override;

 private:
  void closeIfEnded();

  DialogModel& model_;
  ControlWidgets controls_;
};

}  // namespace kv::ui
