/*
 * Implements the engine's Host with Qt widgets. Each request that shows or queries a window runs
 * in runOnUiThread and fills a local the lambda captures by reference. The caller reads it once
 * the call returns. Each local starts at a default (No or Ok, IDCANCEL, nothing chosen, false, 0)
 * that stays unless the lambda replaces it. placeOver hangs every new top-level window on its
 * owner, caching foreign owner windows for the host's life, and the destructor restores a wait
 * cursor still set.
 */
#include "ui/qt_host.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include "ui/control_widgets.h"
#include "ui/dialog_view.h"
#include "ui/progress_dialog.h"
#include "ui/property_sheet_view.h"
#include "ui/ui_thread.h"
#include "ui/window_ref.h"

namespace kv::ui {

namespace {

QMessageBox::Icon iconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    // QMessageBox names its error icon Critical.
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::None: break;
  }
  // None, and any value outside the enum, give no icon.
  return QMessageBox::NoIcon;
}

// A filter as the file dialog shows it: the program's text as given, and
// the patterns in a last pair of parentheses that the dialog reads and hides
// (QFileDialog::HideNameFilterDetails). "*.*" means every file here, also
// those without a dot in their name.
QString nameFilter(const std::string& text, const std::string& pattern) {
  // Semicolon-separated patterns become space-separated: text "Text" with "*.txt;*.log" gives
  // "Text (*.txt *.log)".
  const QString patterns = pattern == "*.*" ? QString("*") : toQString(pattern).replace(';', ' ');
  return QString("%1 (%2)").arg(toQString(text), patterns);
}

}  // namespace

QtHost::QtHost() = default;

QtHost::~QtHost() {
  // A wait cursor still set when the host is destroyed is popped, keeping the application's
  // override-cursor stack balanced.
  if (waitCursor_) QApplication::restoreOverrideCursor();
}

void QtHost::placeOver(QWidget* window, WindowRef owner) {
  // Nothing to do without an owner, or when the window already has a widget parent.
  if (owner == 0 || window->parentWidget() != nullptr) return;
  auto found = foreignOwners_.find(owner);
  // Each foreign handle is resolved once per host. A handle naming no window is cached as nullptr,
  // so later windows skip it without another lookup.
  if (found == foreignOwners_.end()) found = foreignOwners_.emplace(owner, foreignWindowOf(owner)).first;
  if (found->second == nullptr) return;
  window->winId();  // the native window, to hang the owner on
  // windowHandle is non-null only once winId() has made the native window, hence the call above.
  if (QWindow* handle = window->windowHandle()) handle->setTransientParent(found->second.get());
}

MessageAnswer QtHost::messageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                                 MessageIcon icon, WindowRef owner) {
  // Any choice but Ok asks a question: the box gets Yes and No, and the answer stays No unless Yes
  // is pressed.
  const bool question = buttons != MessageButtons::Ok;
  MessageAnswer answer = question ? MessageAnswer::No : MessageAnswer::Ok;
  runOnUiThread([&] {
    QMessageBox box(iconOf(icon), toQString(caption), toQString(text),
                    question ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, widgetOf(owner));
    box.setObjectName("messageBox");
    box.setTextFormat(Qt::PlainText);
    // With No as the default, Enter and Escape both answer No.
    if (buttons == MessageButtons::YesNoDefaultNo) {
      box.setDefaultButton(QMessageBox::No);
      box.setEscapeButton(QMessageBox::No);
    }
    placeOver(&box, owner);
    const int chosen = box.exec();
    // An Ok-only box answers Ok however it was closed.
    if (question) answer = chosen == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
  });
  return answer;
}

std::unique_ptr<ProgressView> QtHost::createProgressView(WindowRef parent) {
  std::unique_ptr<ProgressView> view;
  runOnUiThread([&] {
    // Made on the UI thread, where widgets belong; the view leaves the lambda through the captured
    // pointer.
    auto dialog = std::make_unique<ProgressDialogView>(widgetOf(parent));
    placeOver(&dialog->dialog(), parent);
    view = std::move(dialog);
  });
  return view;
}

void QtHost::pumpEvents(std::chrono::milliseconds budget) {
  // Dispatches pending events for at most `budget` milliseconds.
  QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(budget.count()));
}

std::optional<std::string> QtHost::fileDialog(const FileDialogRequest& request, bool save) {
  std::optional<std::string> chosen;
  runOnUiThread([&] {
    QFileDialog dialog(widgetOf(request.owner));
    dialog.setObjectName(save ? "saveFileDialog" : "openFileDialog");
    // The desktop's own dialog (its platform theme or the portal) where it
    // has one, Qt's otherwise; Qt::AA_DontUseNativeDialogs forces Qt's.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The dialog confirms an overwrite only when the request asks for it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.promptOverwrite);
    QStringList filters;
    for (const auto& [text, pattern] : request.filters) filters << nameFilter(text, pattern);
    if (!filters.isEmpty()) {
      dialog.setNameFilters(filters);
      // An out-of-range selectedFilter is clamped: with three filters, 5 selects the third and -1
      // the first.
      const int selected = std::clamp(request.selectedFilter, 0, static_cast<int>(filters.size()) - 1);
      dialog.selectNameFilter(filters[selected]);
    }
    if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(toQString(request.defaultExtension));
    if (!request.initialDirectory.empty()) dialog.setDirectory(toQString(request.initialDirectory));
    if (!request.fileName.empty()) dialog.selectFile(toQString(request.fileName));
    // Asked because the output's name is taken: the title says so (set
    // last, as the accept mode sets its own).
    if (const std::string refusal = request.refusalText(); !refusal.empty())
      dialog.setWindowTitle(toQString(refusal + ". Choose another name"));
    placeOver(&dialog, request.owner);
    // A cancel, or an accept with nothing selected, leaves nothing chosen. Otherwise only the
    // first selected file is returned.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      chosen = toStdString(dialog.selectedFiles().first());
    }
  });
  return chosen;
}

std::optional<std::string> QtHost::saveFileDialog(const FileDialogRequest& request) {
  return fileDialog(request, true);
}

std::optional<std::string> QtHost::openFileDialog(const FileDialogRequest& request) {
  return fileDialog(request, false);
}

std::optional<std::string> QtHost::browseForFolder(const std::string& title, WindowRef owner) {
  std::optional<std::string> chosen;
  runOnUiThread([&] {
    QFileDialog dialog(widgetOf(owner), toQString(title));
    dialog.setObjectName("folderDialog");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    placeOver(&dialog, owner);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      chosen = toStdString(dialog.selectedFiles().first());
    }
  });
  return chosen;
}

void QtHost::postEnableNotice(WindowRef owner, bool enable) {
  runOnUiThread([&] {
    if (QWidget* widget = widgetOf(owner)) widget->setEnabled(enable);
  });
}

bool QtHost::topLevelWindowExists(const std::string& title) {
  bool found = false;
  runOnUiThread([&] {
    const QString wanted = toQString(title);
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
      // Every top-level window whose title matches exactly counts, hidden ones included.
      if (widget->isWindow() && widget->windowTitle() == wanted) found = true;
    }
  });
  return found;
}

WindowRef QtHost::activeWindow() {
  WindowRef active = 0;
  runOnUiThread([&] {
    QWidget* widget = QApplication::activeModalWidget();
    // A modal widget in front comes first; the active window is used only when there is none.
    if (widget == nullptr) widget = QApplication::activeWindow();
    active = refOf(widget);
  });
  return active;
}

int QtHost::runDialog(DialogModel& dialog, WindowRef parent) {
  int result = IDCANCEL;
  runOnUiThread([&] {
    // The view lives on this stack only for the call; its run() gives the model's result.
    DialogView view(dialog, widgetOf(parent));
    placeOver(&view, parent);
    result = view.run(*this);
  });
  return result;
}

int QtHost::runPropertySheet(PropertySheetModel& sheet, WindowRef parent) {
  int result = IDCANCEL;
  runOnUiThread([&] {
    PropertySheetView view(sheet, widgetOf(parent));
    placeOver(&view, parent);
    result = view.run(*this);
  });
  return result;
}

void QtHost::setWaitCursor(bool busy) {
  runOnUiThread([&] {
    // A repeated call with the same state does nothing, so each set is paired with exactly one
    // restore.
    if (busy == waitCursor_) return;
    waitCursor_ = busy;
    if (busy) {
      QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
      QApplication::restoreOverrideCursor();
    }
  });
}

}  // namespace kv::ui
