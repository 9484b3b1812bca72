#include "ui/dialog_view.h"

#include "engine/dialogs/dialog_model.h"
#include "ui/dialog_builder.h"
#include "ui/window_ref.h"

namespace kv::ui {

DialogView::DialogView(DialogModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  const DialogTemplate& t = model.dialogTemplate();
  setObjectName(QString("dialog%1").arg(t.id));
  setWindowTitle(toQString(t.caption));
  buildDialogControls(t, this, model, controls_, true, [this] { closeIfEnded(); });
  // The template's width is in dialog units: a quarter of the average
  // character width each.
  setMinimumWidth(t.width * fontMetrics().averageCharWidth() / 4);
}

void DialogView::prepare(Host& host) {
  model_.attach(host, controls_);
  model_.setWindow(refOf(this));
  model_.initDialog();
}

int DialogView::run(Host& host) {
  prepare(host);
  if (model_.ended()) return model_.result();
  exec();
  return model_.ended() ? model_.result() : IDCANCEL;
}

void DialogView::reject() {
  model_.buttonClicked(IDCANCEL);
  closeIfEnded();
}

void DialogView::closeIfEnded() {
  if (model_.ended() && isVisible()) done(model_.result());
}

}  // namespace kv::ui
