#include "app/main_window/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/commands/command_ids.h"
#include "app/file_list/file_list_model.h"
#include "app/file_list/file_list_view.h"
#include "app/folder_tree/folder_tree_bar.h"
#include "app/main_window/desktop_notifications.h"
#include "app/main_window/finished_run.h"
#include "app/main_window/menu_offer_bar.h"
#include "app/main_window/menu_registration.h"
#include "app/main_window/path_bar.h"
#include "app/main_window/splash_window.h"
#include "app/main_window/window_state.h"
#include "app/statistics/statistics_window.h"
#include "engine/job/operation_code.h"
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

// Shortcuts of the file commands, shown in the File menu. None of them is
// one of the toolkit's standard keys.
const std::pair<int, QKeyCombination> kCommandKeys[] = {
    {kEncryptWithPassword, Qt::CTRL | Qt::Key_E},
    {kDecryptWithPassword, Qt::CTRL | Qt::Key_D},
    {kEncryptWithUserKey, Qt::CTRL | Qt::SHIFT | Qt::Key_E},
    {kDecryptWithUserKey, Qt::CTRL | Qt::SHIFT | Qt::Key_D},
};

// Bounds a remembered width is kept within (see window_state).
constexpr int kLeastKeptColumn = 16;
constexpr int kLeastKeptTree = 40;
constexpr int kMostKeptWidth = 4000;

QString selectionMessage(const FileListView::SelectionSize& selection) {
  if (selection.files == 0) return QStringLiteral("Ready");
  return QStringLiteral("%1 %2 selected, %3 %4")
      .arg(selection.files)
      .arg(selection.files == 1 ? "file" : "files")
      .arg(groupThousands(selection.bytes))
      .arg(selection.bytes == 1 ? "byte" : "bytes");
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
      pathBar_(new PathBar(this)),
      notifications_(new DesktopNotifications(this)),
      cancel_([] { return CancelProc() != 0; }),
      menuTool_(registrationToolPath()),
      menuLibrary_(engineLibraryPath()) {
  setObjectName("mainWindow");
  setWindowTitle("Korvessan");
  setAccessibleDescription(QStringLiteral("The folders, and the files of the folder shown"));
  setWindowIcon(ui::programIcon());
  // The path bar sits over the list, in the list's part of the window.
  auto* listArea = new QWidget(this);
  listArea->setObjectName("listArea");
  auto* listLayout = new QVBoxLayout(listArea);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(2);
  listLayout->addWidget(pathBar_);
  listLayout->addWidget(fileList_);
  setCentralWidget(listArea);
  connect(fileList_, &FileListView::folderShown, pathBar_, &PathBar::showFolder);
  setAcceptDrops(true);
  connect(pathBar_, &PathBar::folderChosen, this, [this](const QString& path) {
    fileList_->showFolder(path);
    fileList_->setFocus();
  });
  auto* typePath = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
  connect(typePath, &QShortcut::activated, pathBar_, &PathBar::focusForTyping);
  addDockWidget(Qt::LeftDockWidgetArea, folderTree_);
  // The tree bar may dock on any side.
  folderTree_->setAllowedAreas(Qt::AllDockWidgetAreas);
  connect(folderTree_, &FolderTreeBar::folderSelected, fileList_, &FileListView::showFolder);
  // Whichever way a folder comes to the list, the tree shows where it is
  // (selecting it there tells the list nothing more).
  connect(fileList_, &FileListView::folderShown, folderTree_, &FolderTreeBar::selectFolder);
  connect(fileList_, &FileListView::runFinished, this, &MainWindow::tellFinishedRun);
  connect(notifications_, &DesktopNotifications::showRequested, this, [this](const QStringList& files) {
    fileList_->showFiles(files);
    activateWindow();
  });
  connect(folderTree_, &FolderTreeBar::folderOperation, fileList_, &FileListView::runOnFolder);
  connect(fileList_, &FileListView::listStyleChanged, this, [this] { updateViewModeActions(); });
  // One operation at a time: the menus, the tool bar and the tree wait.
  connect(fileList_, &FileListView::operationRunning, this, [this](bool running) {
    running_ = running;
    menuBar()->setEnabled(!running);
    if (toolBar_ != nullptr) toolBar_->setEnabled(!running);
    folderTree_->setEnabled(!running);
    pathBar_->setEnabled(!running);
    if (menuOffer_ != nullptr) menuOffer_->setEnabled(!running);
    updateCommandStates();
    // The run was stopped to close the window: it has ended now. The close
    // waits until the engine's call has returned.
    if (!running && closeAfterRun_) QTimer::singleShot(0, this, &QWidget::close);
  });
  fileList_->setStatisticsCall(&showFileStatistics);
  const WindowState state = readWindowState(windowStatePath());
  // Hidden files stay out of sight unless the person asked for them at
  // some start before.
  const bool showHidden = state.showHidden.value_or(false);
  fileList_->setShowHidden(showHidden);
  folderTree_->setShowHidden(showHidden);
  if (state.columnWidths) fileList_->setColumnWidths(*state.columnWidths);
  // The tree selects its top folder before anyone listens: list it here,
  // or the folder listed last when it is still there.
  const bool lastFolderThere = state.folder && whyFolderCannotBeListed(*state.folder).isEmpty();
  fileList_->showFolder(lastFolderThere ? *state.folder : rootFolder);
  if (state.sort) fileList_->sortBy(state.sort->column, state.sort->order);
  buildMenus();
  buildToolBar();
  buildStatusBar();
  actions_.at(kShowHiddenFiles)->setChecked(showHidden);
  // At most four fifths of a small screen.
  resize(QSize(760, 520).boundedTo(screen()->availableGeometry().size() * 0.8));
  restoreLayout(state);
  updateViewModeActions();
  connect(fileList_, &FileListView::selectionChanged, this, [this] {
    updateCommandStates();
    updateIdleMessage();
  });
  updateCommandStates();
}

void MainWindow::restoreLayout(const WindowState& state) {
  if (state.listStyle) fileList_->setListStyle(*state.listStyle);
  // Sized while still shown: a hidden bar takes no size, and keeps this one
  // for when it is shown again.
  if (state.treeWidth) resizeDocks({folderTree_}, {*state.treeWidth}, Qt::Horizontal);
  if (state.treeVisible == false) folderTree_->hide();
  // A window off every screen (one that was unplugged, or a damaged file)
  // opens where the window system puts it.
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  if (state.geometry && reachableOnScreens(*state.geometry, screens)) {
    resize(state.geometry->size());
    move(state.geometry->topLeft());
  }
  if (state.maximized == true) setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::saveState() {
  // A maximized window keeps the place it had before.
  WindowState state = readWindowState(windowStatePath());
  state.showHidden = fileList_->showHidden();
  if (!fileList_->folder().isEmpty()) state.folder = fileList_->folder();
  state.maximized = isMaximized();
  if (!isMaximized() && !isFullScreen()) state.geometry = QRect(pos(), size());
  const Qt::DockWidgetArea area = dockWidgetArea(folderTree_);
  if (!folderTree_->isFloating() && (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea))
    state.treeWidth = std::clamp(folderTree_->width(), kLeastKeptTree, kMostKeptWidth);
  state.treeVisible = !folderTree_->isHidden();
  state.listStyle = fileList_->listStyle();
  state.sort.reset();
  if (fileList_->sortColumn() >= 0)
    state.sort = WindowState::Sort{fileList_->sortColumn(), fileList_->sortOrder()};
  QList<int> widths = fileList_->columnWidths();
  for (int& width : widths) width = std::clamp(width, kLeastKeptColumn, kMostKeptWidth);
  state.columnWidths = widths;
  writeWindowState(windowStatePath(), state);
}

void MainWindow::updateCommandStates() {
  for (QAction* action : findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
    const int command = action->data().toInt();
    if (!FileListView::startsWork(command)) continue;
    // A running operation keeps them all off until it returns.
    action->setEnabled(!running_ && fileList_->fitsSelection(command));
  }
}

void MainWindow::tellFinishedRun(int op, const QStringList& files) {
  const QString text = finishedRunText(op, files);
  // A wipe's files are gone: nothing to show.
  const QStringList shown = op == Wipe ? QStringList() : files;
  if (notifications_->available()) {
    notifications_->notify(QStringLiteral("Korvessan"), text, shown);
    return;
  }
  finishedMessage_ = text;
  finishedOutputs_ = shown;
  // Shown once the command that ran has listed the folder again, so that
  // the new selection's text does not take its place.
  QTimer::singleShot(0, this, [this, text] {
    if (finishedMessage_ != text) return;
    statusBar()->showMessage(text);
    showOutput_->setVisible(!finishedOutputs_.isEmpty());
  });
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (FileListView::takesDrop(event->mimeData(), event->source())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (FileListView::takesDrop(event->mimeData(), event->source())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (running_ || !FileListView::takesDrop(event->mimeData(), event->source())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // The dragging program is answered before the operation's dialogs open.
  QTimer::singleShot(0, this, [this, urls = event->mimeData()->urls()] {
    QMimeData data;
    data.setUrls(urls);
    fileList_->dropFiles(&data, nullptr);
  });
}

void MainWindow::updateIdleMessage() {
  QStatusBar* bar = statusBar();
  // A prompt being shown stays; the new text shows when it goes.
  const bool idleShown = bar->currentMessage().isEmpty() || bar->currentMessage() == idleMessage_;
  idleMessage_ = selectionMessage(fileList_->selectionSize());
  if (idleShown) bar->showMessage(idleMessage_);
}

MainWindow::~MainWindow() {
  // The bars and the list outlive this part of the window while the widget
  // tears down its children: nothing of theirs may reach it any more.
  disconnect(folderTree_, nullptr, this, nullptr);
  disconnect(fileList_, nullptr, this, nullptr);
  disconnect(statusBar(), nullptr, this, nullptr);
  disconnect(pathBar_, nullptr, this, nullptr);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!running_) {
    saveState();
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

  for (const auto& [command, key] : kCommandKeys) actions_.at(command)->setShortcut(QKeySequence(key));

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
  // After a run that wrote files, "Show" lists them while the run's message
  // is shown.
  showOutput_ = new QPushButton(QStringLiteral("Show"), bar);
  showOutput_->setObjectName("showOutputButton");
  showOutput_->setFlat(true);
  showOutput_->hide();
  bar->addPermanentWidget(showOutput_);
  connect(showOutput_, &QPushButton::clicked, this, [this] { fileList_->showFiles(finishedOutputs_); });
  connect(bar, &QStatusBar::messageChanged, this, [this, bar](const QString& message) {
    if (message != finishedMessage_) showOutput_->hide();
    if (message.isEmpty()) bar->showMessage(idleMessage_);
  });
  bar->showMessage(idleMessage_);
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
      WindowState state = readWindowState(windowStatePath());
      state.showHidden = show;
      writeWindowState(windowStatePath(), state);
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

void MainWindow::offerFileManagerMenus() {
  if (menuOffer_ != nullptr || !shouldOfferFileManagerMenus(menuTool_, menuOfferMarkerPath())) return;
  menuOffer_ = new MenuOfferBar(centralWidget());
  menuOffer_->setEnabled(!running_);
  qobject_cast<QVBoxLayout*>(centralWidget()->layout())->insertWidget(0, menuOffer_);
  menuOffer_->show();
  connect(menuOffer_, &MenuOfferBar::addChosen, this, [this] { answerMenuOffer(true); });
  connect(menuOffer_, &MenuOfferBar::declined, this, [this] { answerMenuOffer(false); });
}

void MainWindow::answerMenuOffer(bool add) {
  closeMenuOffer();
  if (add) setFileManagerMenus(true);
}

void MainWindow::closeMenuOffer() {
  if (menuOffer_ == nullptr) return;
  keepMenuOfferAnswer(menuOfferMarkerPath());
  menuOffer_->hide();
  menuOffer_->deleteLater();
  menuOffer_ = nullptr;
}

void MainWindow::toggleFileManagerMenus() {
  // The Options item answers the first start's question too.
  closeMenuOffer();
  setFileManagerMenus(!fileManagerMenusRegistered());
}

void MainWindow::setFileManagerMenus(bool add) {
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
