/*
 * Shows a PropertySheetModel as a tabbed dialog. The constructor builds one tab per page from its
 * template, each into its own ControlWidgets. prepare() binds those controls and windows to the
 * model and starts it, and run() then enters the modal loop. Every way of closing asks the model
 * first, and the dialog ends only once the model reports that it ended, returning the model's
 * result.
 */
#include "ui/property_sheet_view.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "engine/dialogs/dialog_model.h"
#include "ui/accessible_names.h"
#include "ui/dialog_builder.h"
#include "ui/icons.h"
#include "ui/screen_fit.h"
#include "ui/window_ref.h"

namespace kv::ui {

PropertySheetView::PropertySheetView(PropertySheetModel& sheet, QWidget* parent)
    : QDialog(parent), sheet_(sheet), tabs_(new QTabWidget(this)) {
  setObjectName("propertySheet");
  setWindowTitle(toQString(sheet.caption()));
  setWindowIcon(libraryIcon());
  tabs_->setObjectName("pages");
  tabs_->setAccessibleName(windowTitle());
  QStringList pageCaptions;
  for (int i = 0; i < sheet.pageCount(); ++i) {
    PropertyPageModel& page = sheet.page(i);
    pageCaptions << toQString(page.dialogTemplate().caption);
    auto* pageWidget = new QWidget(tabs_);
    pageWidget->setObjectName(QString("page%1").arg(page.dialogTemplate().id));
    // Each page's widgets are held by pointer, so the reference passed here and later to
    // attachPage stays valid as the vector grows.
    pageControls_.push_back(std::make_unique<ControlWidgets>());
    buildDialogControls(page.dialogTemplate(), pageWidget, page, *pageControls_.back(),
                        [this] { closeIfEnded(); });
    tabs_->addTab(pageWidget, toQString(page.dialogTemplate().caption));
  }
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    // Accepted: the new tab becomes the one to return to after a refusal.
    if (sheet_.setActivePage(index)) {
      shownTab_ = index;
      return;
    }
    // Signals are blocked so that moving back does not ask the model for a page change again.
    const QSignalBlocker blocker(tabs_);
    tabs_->setCurrentIndex(shownTab_);
  });
  setAccessibleDescription(describeFields(pageCaptions));

  auto* ok = new QPushButton(tr("OK"), this);
  ok->setObjectName("1");
  ok->setDefault(true);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  cancel->setObjectName("2");
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, [this] {
    sheet_.pressOk();
    // A refused OK leaves the sheet on the page that refused.
    const QSignalBlocker blocker(tabs_);
    tabs_->setCurrentIndex(sheet_.activePage());
    shownTab_ = sheet_.activePage();
    closeIfEnded();
  });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  keepOnScreen(this);
}

void PropertySheetView::prepare(Host& host) {
  for (int i = 0; i < sheet_.pageCount(); ++i) {
    // pageControls_ follows the model's page order, since the constructor filled it page by page.
    sheet_.attachPage(i, host, *pageControls_[static_cast<size_t>(i)]);
    sheet_.page(i).setWindow(refOf(tabs_->widget(i)));
  }
  // Started only after every page is attached. The tab then follows the page the model made
  // active, without reporting that change back to it.
  sheet_.start();
  {
    const QSignalBlocker blocker(tabs_);
    tabs_->setCurrentIndex(sheet_.activePage());
    shownTab_ = sheet_.activePage();
  }
}

int PropertySheetView::run(Host& host) {
  prepare(host);
  // The model can end during start(); then no window is shown and its result is returned directly.
  if (sheet_.ended()) return sheet_.result();
  exec();
  // If exec returned while the model had not ended, Cancel is pressed, so the model still decides
  // the result.
  if (!sheet_.ended()) sheet_.pressCancel();
  return sheet_.result();
}

void PropertySheetView::reject() {
  // Escape, the close button and Cancel all go to the model, which may refuse; the dialog closes
  // only if it ended.
  sheet_.pressCancel();
  closeIfEnded();
}

void PropertySheetView::closeIfEnded() {
  // isVisible keeps done() from running when the model ends before the window is shown, such as
  // during prepare().
  if (sheet_.ended() && isVisible()) done(sheet_.result());
}

}  // namespace kv::ui
