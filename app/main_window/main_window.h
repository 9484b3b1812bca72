#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <map>

class QAction;
class QActionGroup;
class QLabel;
class QPushButton;
class QToolBar;

namespace kv::app {

// The user guide installed with the program, found from the folder the
// program runs from (the build folder keeps a copy at the same place);
// empty when there is none.
QString findUserGuide(const QString& programFolder);

// Where the window's own choices are kept between starts: one "key=value"
// line each, under the settings folder.
QString windowStatePath();

class DesktopNotifications;
class FileListView;
class FolderTreeBar;
class MenuOfferBar;
class PathBar;
struct WindowState;

// The program's window: menus, toolbar and status bar around the file list
// and its path bar, with the folder tree docked on the left. File commands
// go to the file list; the frame handles the bars, the view modes, help and
// About. Commands that cannot apply to the selection are disabled. The
// window's layout and the folder listed last are kept in the state file
// (windowStatePath()) when the window closes, and taken up again by the
// next window. The tree follows the folder the list shows.
// Files dropped on the window go to the list (FileListView::dropFiles).
// A finished run says what it wrote: through the desktop's notification
// service when one runs, otherwise in the status bar, with a "Show" button
// ("showOutputButton") that lists the outputs.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // `rootFolder`: where the folder tree starts (the home folder normally);
  // the list shows it unless the folder listed last can be listed again.
  explicit MainWindow(const QString& rootFolder);
  ~MainWindow() override;

  // The menu or toolbar action of a command id (the menu's when both
  // exist); nullptr for an unknown id.
  QAction* action(int command) const;
  QToolBar* toolBar() const { return toolBar_; }
  FileListView* fileList() const { return fileList_; }
  FolderTreeBar* folderTree() const { return folderTree_; }
  PathBar* pathBar() const { return pathBar_; }
  // Runs a command as its menu item or button would.
  void runCommand(int command);

  // Presses Cancel in the running operation; false when it has no
  // progress window to cancel. The engine library's CancelProc by default;
  // tests replace it.
  using CancelCall = std::function<bool()>;
  void setCancelCall(CancelCall call) { cancel_ = std::move(call); }

  // The registration tool and engine library the Options menu's "File
  // manager menus" item runs; this installation's by default.
  void setMenuRegistration(const QString& tool, const QString& library) {
    menuTool_ = tool;
    menuLibrary_ = library;
  }
  // Asks once per user, in a bar over the list (menuOfferBar), whether to
  // add Korvessan to the file managers' right-click menus; nothing when
  // shouldOfferFileManagerMenus() says no. The answer is kept at once.
  void offerFileManagerMenus();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // While an operation runs, closing asks whether to stop it: Yes cancels
  // it and the window closes once it has ended; No keeps it running.
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  void buildToolBar();
  void buildStatusBar();
  QAction* makeAction(int command, const QString& text);
  void updateViewModeActions();
  void openHelp();
  void setShowHidden(bool show);
  void showAbout();
  void toggleFileManagerMenus();
  // Adds or removes the menus, telling what failed.
  void setFileManagerMenus(bool add);
  void answerMenuOffer(bool add);
  // Takes the question away, its answer kept.
  void closeMenuOffer();
  void restoreLayout(const WindowState& state);
  void saveState();
  // Enables the commands that fit the selection (none while a run goes on).
  void updateCommandStates();
  // The status bar's text when no prompt is shown: the selection or "Ready".
  void updateIdleMessage();
  // Tells what a run finished (see the class comment).
  void tellFinishedRun(int op, const QStringList& files);

  FileListView* fileList_;
  FolderTreeBar* folderTree_;
  PathBar* pathBar_;
  DesktopNotifications* notifications_;
  QPushButton* showOutput_ = nullptr;
  QString finishedMessage_;      // the status bar's word on the last run
  QStringList finishedOutputs_;  // what its "Show" lists
  QToolBar* toolBar_ = nullptr;
  QActionGroup* viewModes_ = nullptr;
  std::map<int, QAction*> actions_;
  QString idleMessage_ = QStringLiteral("Ready");
  CancelCall cancel_;
  QString menuTool_;
  QString menuLibrary_;
  MenuOfferBar* menuOffer_ = nullptr;  // the first start's question while it waits
  bool running_ = false;               // an operation started from this window runs
  bool closeAfterRun_ = false;         // the person chose to stop it and close
};

}  // namespace kv::app
