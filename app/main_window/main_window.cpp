#include "app/main_window/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "app/commands/command_ids.h"
#include "app/file_list/file_list_view.h"
#include "app/folder_tree/folder_tree_bar.h"
#include "app/main_window/menu_registration.h"
#include "app/main_window/splash_window.h"
#include "app/statistics/statistics_window.h"
#include "ui/icons.h"
#include "ui/proc.h"

namespace kv::app {

namespace {

using namespace command;

// Status-bar prompts; the part after the line break is the tooltip.
const std::map<int, const char*>& prompts() {
  static const std::map<int, const char*> table = {
      {kEncryptWithPassword, "Encrypt selected file(s)\nEncrypt"},
      {kDecryptWithPassword, "Decrypt selected encrypted file\nDecrypt"},
      {kEncryptWithUserKey, "Encrypt selected file(s) with user defined key."},
      {kDecryptWithUserKey, "Decrypt files encrypted with user defined key."},
      {kWipe, "Security delete selected file\nWipe"},
      {kSendFiles, "Send document electronicaly"},
      {kFileStatistics, "Shows file statistics."},
      {kAllFolders, "Show or hide FileViewBar\nToggle FileViewBar"},
      {kFileManagerMenus, "Add or remove Korvessan in the file managers' right-click menus"},
  };
  return table;
}

void applyPrompt(QAction* action, int command) {
  const auto found = prompts().find(command);
  if (found == prompts().end()) return;
  const QString prompt = QString::fromUtf8(found->second);
  const qsizetype lineBreak = prompt.indexOf('\n');
  action->setStatusTip(prompt.left(lineBreak));
  if (lineBreak >= 0) action->setToolTip(prompt.mid(lineBreak + 1));
}

ListStyle styleOf(int command) {
  switch (command) {
    case kLargeIcons: return ListStyle::Icon;
    case kSmallIcons: return ListStyle::SmallIcon;
    case kList: return ListStyle::List;
    default: return ListStyle::Report;
  }
}

// The user guide's place relative to the program's folder.
QString userGuideFrom(const QString& programFolder) {
  return QDir::cleanPath(programFolder + QStringLiteral("/" KV_USER_GUIDE_FROM_PROGRAM));
}

constexpr char kShowHiddenKey[] = "showHidden";

// The value of `key` in the window's state file; empty when it has none.
QByteArray readState(const char* key) {
  QFile file(windowStatePath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray prefix = QByteArray(key) + '=';
  while (!file.atEnd()) {
    const QByteArray line = file.readLine(4096).trimmed();
    if (line.startsWith(prefix)) return line.mid(prefix.size());
  }
  return {};
}

// Replaces the state file with one line, `key`=`value`: a new file written
// beside it and renamed over it, so a crash leaves the old one or the new.
void writeState(const char* key, const QByteArray& value) {
  const QString path = windowStatePath();
  QDir().mkpath(QFileInfo(path).path());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(QByteArray(key) + '=' + value + '\n');
  file.commit();
}

}  // namespace

QString findUserGuide(const QString& programFolder) {
  const QString path = userGuideFrom(programFolder);
  return QFileInfo(path).isFile() && QFileInfo(path).isReadable() ? path : QString();
}

QString windowStatePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/korvessan/window.state");
}

MainWindow::MainWindow(const QString& rootFolder)
    : fileList_(new FileListView(this)),
      folderTree_(new FolderTreeBar(this, rootFolder)),
      cancel_([] { return CancelProc() != 0; }),
      menuTool_(registrationToolPath()),
      menuLibrary_(engineLibraryPath()) {
  setObjectName("mainWindow");
  setWindowTitle("Korvessan");
  setWindowIcon(ui::programIcon());
  setCentralWidget(fileList_);
  addDockWidget(Qt::LeftDockWidgetArea, folderTree_);
  // The tree bar may dock on any side.
  folderTree_->setAllowedAreas(Qt::AllDockWidgetAreas);
  connect(folderTree_, &FolderTreeBar::folderSelected, fileList_, &FileListView::showFolder);
  connect(fileList_, &FileListView::listStyleChanged, this, [this] { updateViewModeActions(); });
  // One operation at a time: the menus, the tool bar and the tree wait.
  connect(fileList_, &FileListView::operationRunning, this, [this](bool running) {
    running_ = running;
    menuBar()->setEnabled(!running);
    if (toolBar_ != nullptr) toolBar_->setEnabled(!running);
    folderTree_->setEnabled(!running);
    // The run was stopped to close the window: it has ended now. The close
    // waits until the engine's call has returned.
    if (!running && closeAfterRun_) QTimer::singleShot(0, this, &QWidget::close);
  });
  fileList_->setStatisticsCall(&showFileStatistics);
  // Hidden files stay out of sight unless the person asked for them at
  // some start before.
  const bool showHidden = readState(kShowHiddenKey) == "1";
  fileList_->setShowHidden(showHidden);
  folderTree_->setShowHidden(showHidden);
  // The tree selects its top folder before anyone listens: list it here.
  fileList_->showFolder(rootFolder);
  buildMenus();
  buildToolBar();
  buildStatusBar();
  updateViewModeActions();
  actions_.at(kShowHiddenFiles)->setChecked(showHidden);
  resize(760, 520);
}

MainWindow::~MainWindow() {
  // The bars and the list outlive this part of the window while the widget
  // tears down its children: nothing of theirs may reach it any more.
  disconnect(folderTree_, nullptr, this, nullptr);
  disconnect(fileList_, nullptr, this, nullptr);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!running_) {
    QMainWindow::closeEvent(event);
    return;
  }
  // The operation's files, dialogs and progress window belong to this
  // window's run: it never goes on without a window.
  event->ignore();
  if (closeAfterRun_) return;  // already stopping
  QMessageBox box(QMessageBox::Question, "Korvessan", "An operation is running. Stop it and close Korvessan?",
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName("messageBox");
  box.setDefaultButton(QMessageBox::No);
  if (box.exec() != QMessageBox::Yes) return;
  if (!running_) {  // it ended while the question was open
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  closeAfterRun_ = true;
  cancel_();
}

QAction* MainWindow::makeAction(int command, const QString& text) {
  auto* action = new QAction(text, this);
  action->setObjectName(QString::number(command));
  action->setData(command);
  applyPrompt(action, command);
  connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
  actions_.emplace(command, action);  // the first one made (the menu's) stays
  return action;
}

QAction* MainWindow::action(int command) const {
  const auto found = actions_.find(command);
  return found == actions_.end() ? nullptr : found->second;
}

void MainWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("fileMenu");
  file->addAction(makeAction(kEncryptWithPassword, "&Encrypt with password..."));
  file->addAction(makeAction(kDecryptWithPassword, "&Decrypt with password..."));
  file->addSeparator();
  file->addAction(makeAction(kEncryptWithUserKey, "E&ncrypt with user key..."));
  file->addAction(makeAction(kDecryptWithUserKey, "De&crypt with user key..."));
  file->addSeparator();
  file->addAction(makeAction(kWipe, "&Wipe"));
  file->addSeparator();
  file->addAction(makeAction(kSendFiles, "&Send file(s)..."));
  file->addSeparator();
  file->addAction(makeAction(kExit, "E&xit"));

  QMenu* options = menuBar()->addMenu("&Options");
  options->setObjectName("optionsMenu");
  options->addAction(makeAction(kPreferences, "&Preferences..."));
  options->addSeparator();
  options->addAction(makeAction(kFileStatistics, "&File statistics"));
  // Shows whether the file managers' menus are there; adds or removes them.
  QAction* fileManagerMenus = makeAction(kFileManagerMenus, "File manager &menus");
  fileManagerMenus->setCheckable(true);
  fileManagerMenus->setChecked(fileManagerMenusRegistered());
  options->addAction(fileManagerMenus);
  connect(options, &QMenu::aboutToShow, this,
          [fileManagerMenus] { fileManagerMenus->setChecked(fileManagerMenusRegistered()); });

  QMenu* view = menuBar()->addMenu("&View");
  view->setObjectName("viewMenu");
  QMenu* explorerBar = view->addMenu("E&xplorer Bar");
  QAction* allFolders = makeAction(kAllFolders, "&All Folders");
  allFolders->setCheckable(true);
  explorerBar->addAction(allFolders);
  QAction* toolbar = makeAction(kToolbar, "&Toolbar");
  toolbar->setCheckable(true);
  view->addAction(toolbar);
  QAction* status = makeAction(kStatusBar, "&Status Bar");
  status->setCheckable(true);
  view->addAction(status);
  view->addSeparator();
  viewModes_ = new QActionGroup(this);
  viewModes_->setExclusive(true);
  for (const auto& [command, text] :
       std::initializer_list<std::pair<int, const char*>>{{kLargeIcons, "&Large icons"},
                                                          {kSmallIcons, "S&mall icons"},
                                                          {kList, "L&ist"},
                                                          {kDetails, "&Details"}}) {
    QAction* mode = makeAction(command, text);
    mode->setCheckable(true);
    viewModes_->addAction(mode);
    view->addAction(mode);
  }
  view->addSeparator();
  QAction* showHidden = makeAction(kShowHiddenFiles, "Show &hidden files");
  showHidden->setCheckable(true);
  view->addAction(showHidden);
  // Line Up and By Name have no menu item; the frame still answers them.
  makeAction(kLineUp, "Line Up");
  makeAction(kByName, "By Name");
  // The bars' toggles show whether the bar is there.
  connect(folderTree_, &QDockWidget::visibilityChanged, this,
          [this, allFolders] { allFolders->setChecked(!folderTree_->isHidden()); });
  connect(view, &QMenu::aboutToShow, this, [this, allFolders, toolbar, status] {
    allFolders->setChecked(!folderTree_->isHidden());
    toolbar->setChecked(toolBar_ != nullptr && !toolBar_->isHidden());
    status->setChecked(!statusBar()->isHidden());
    updateViewModeActions();
  });

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("helpMenu");
  help->addAction(makeAction(kHelpTopics, "Help topics"));
  help->addSeparator();
  help->addAction(makeAction(kAbout, "&About Ardentview..."));
}

void MainWindow::buildToolBar() {
  toolBar_ = addToolBar("Toolbar");
  toolBar_->setObjectName(QString::number(kToolbar));
  toolBar_->setMovable(false);
  toolBar_->setIconSize(QSize(32, 32));
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  struct Button {
    int command;
    const char* text;
    ui::ToolbarImage image;
  };
  const Button buttons[] = {
      {kEncryptWithPassword, "  Encrypt  ", ui::ToolbarImage::Encrypt},
      {kDecryptWithPassword, "  Decrypt  ", ui::ToolbarImage::Decrypt},
      {kWipe, "   Wipe    ", ui::ToolbarImage::Wipe},
      {kStatistics, "Statistics ", ui::ToolbarImage::Statistics},
      {kPreferences, "Preferences", ui::ToolbarImage::Preferences},
      {kSend, "   Send    ", ui::ToolbarImage::Send},
  };
  for (const Button& button : buttons) {
    QIcon icon;
    icon.addPixmap(ui::toolbarPixmap(button.image, false), QIcon::Normal);
    icon.addPixmap(ui::toolbarPixmap(button.image, true), QIcon::Active);
    QAction* action = makeAction(button.command, button.text);
    action->setIcon(icon);
    // Only the file commands have prompts; the toolbar-only buttons none.
    if (prompts().count(button.command) == 0) action->setToolTip(QString());
    toolBar_->addAction(action);
  }
}

void MainWindow::buildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QString::number(kStatusBar));
  // The idle message whenever no prompt is shown. Lock-key indicators are
  // left out: Qt cannot read the lock states, and a pane that may be wrong
  // is worse than none.
  connect(bar, &QStatusBar::messageChanged, bar, [bar](const QString& message) {
    if (message.isEmpty()) bar->showMessage("Ready");
  });
  bar->showMessage("Ready");
}

void MainWindow::updateViewModeActions() {
  const ListStyle style = fileList_->listStyle();
  for (int command : {kLargeIcons, kSmallIcons, kList, kDetails}) {
    actions_.at(command)->setChecked(styleOf(command) == style);
  }
  actions_.at(kLineUp)->setEnabled(style == ListStyle::Icon || style == ListStyle::SmallIcon);
}

void MainWindow::runCommand(int command) {
  switch (command) {
    case kAllFolders: folderTree_->setVisible(folderTree_->isHidden()); return;
    case kToolbar: toolBar_->setVisible(toolBar_->isHidden()); return;
    case kStatusBar: statusBar()->setVisible(statusBar()->isHidden()); return;
    case kLargeIcons:
    case kSmallIcons:
    case kList:
    case kDetails:
      fileList_->setListStyle(styleOf(command));
      updateViewModeActions();
      return;
    case kLineUp:
      if (actions_.at(kLineUp)->isEnabled()) fileList_->lineUp();
      return;
    case kByName: return;
    case kFileManagerMenus: toggleFileManagerMenus(); return;
    case kShowHiddenFiles: {
      const bool show = !fileList_->showHidden();
      setShowHidden(show);
      writeState(kShowHiddenKey, show ? "1" : "0");
      return;
    }
    case kHelpTopics: openHelp(); return;
    case kAbout: showAbout(); return;
    case kExit: close(); return;
    default: fileList_->runCommand(command); return;
  }
}

void MainWindow::setShowHidden(bool show) {
  actions_.at(kShowHiddenFiles)->setChecked(show);
  fileList_->setShowHidden(show);
  folderTree_->setShowHidden(show);
}

void MainWindow::openHelp() {
  const QString programFolder = QCoreApplication::applicationDirPath();
  const QString path = findUserGuide(programFolder);
  QString problem;
  if (path.isEmpty()) {
    problem = QString("The user guide is not installed: there is no %1.").arg(userGuideFrom(programFolder));
  } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
    problem = QString("Cannot open the user guide %1: no program to show it.").arg(path);
  }
  if (problem.isEmpty()) return;
  QMessageBox box(QMessageBox::Warning, "Korvessan", problem, QMessageBox::Ok, this);
  box.setObjectName("messageBox");
  box.exec();
}

void MainWindow::toggleFileManagerMenus() {
  const bool add = !fileManagerMenusRegistered();
  QString failure;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool done = changeFileManagerMenus(menuTool_, menuLibrary_, add, failure);
  QApplication::restoreOverrideCursor();
  actions_.at(kFileManagerMenus)->setChecked(fileManagerMenusRegistered());
  if (done) return;
  QMessageBox box(QMessageBox::Warning, "Korvessan",
                  QString(add ? "Korvessan could not add its menus to every file manager:\n\n%1"
                              : "Korvessan could not remove its menus from every file manager:\n\n%1")
                      .arg(failure),
                  QMessageBox::Ok, this);
  box.setObjectName("messageBox");
  box.exec();
}

void MainWindow::showAbout() {
  QMessageBox box(QMessageBox::NoIcon, "About Korvessan",
                  QString("Korvessan %1\n\nEncrypts, decrypts and wipes files; judges how random a file is.")
                      .arg(QStringLiteral(KV_VERSION)),
                  QMessageBox::Ok, this);
  box.setObjectName("aboutBox");
  box.setIconPixmap(ui::programIcon().pixmap(64, 64));
  box.exec();
}

}  // namespace kv::app
