#include "ui/dialog_view.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLayout>
#include <QSpacerItem>
#include <algorithm>

#include "engine/dialogs/dialog_model.h"
#include "ui/dialog_builder.h"
#include "ui/icons.h"
#include "ui/screen_fit.h"
#include "ui/window_ref.h"

namespace kv::ui {

QFont titleBarFont() {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  return font;
}

DialogView::DialogView(DialogModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  const DialogTemplate& t = model.dialogTemplate();
  setObjectName(QString("dialog%1").arg(t.id));
  setWindowTitle(toQString(t.caption));
  setWindowIcon(libraryIcon());
  buildDialogControls(t, this, model, controls_, [this] { closeIfEnded(); });
  // At least the template's width (in dialog units: a quarter of the
  // average character width each) and wide enough for the frame to show
  // the whole title; never narrower than the controls.
  const int templateWidth = t.width * fontMetrics().averageCharWidth() / 4;
  const int titleWidth =
      QFontMetrics(titleBarFont()).horizontalAdvance(windowTitle()) + kTitleBarButtonsAllowance;
  layout()->addItem(
      new QSpacerItem(std::max(templateWidth, titleWidth), 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
  layout()->setSizeConstraint(QLayout::SetMinimumSize);
  keepOnScreen(this);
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
