#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAbstractItemDelegate;
class QFileSystemWatcher;
class QKeyEvent;
class QListView;
class QMenu;
class QMimeData;
class QPoint;
class QStackedWidget;
class QTimer;
class QTreeView;

namespace kv::app {

class FileListModel;

enum class ListStyle { Icon, SmallIcon, List, Report };  // Large icons, Small icons, List, Details

// The file list: the files of one folder, in five columns (Name, Size, Type,
// Modified, and a hidden full-path column), and the file commands that work
// on the selected files. Object names: "fileList" (this), "fileListDetails"
// (the Details table), "fileListIcons" (the icon and list styles),
// "fileListMenu" (the context menu), "messageBox" (its message boxes).
// Keys on the list: Enter runs the double-click action, F5 reads the folder
// again, Alt+Up lists the parent folder, Shift+Delete wipes, and the Menu
// key or Shift+F10 opens the context menu at the current row.
// The listed folder is watched: what changes in it shows within a moment.
// Files dropped on the list are encrypted or decrypted (dropFiles); rows
// dragged out of it carry their files' URLs, to be copied.
class FileListView : public QWidget {
  Q_OBJECT

 public:
  // The engine's entry: the files (full paths), the operation code and the
  // owner window's handle; returns 0 when the operation ran, else non-zero.
  using ProcCall = std::function<int(const std::vector<std::string>&, int op, std::uintptr_t owner)>;
  // The same entry, also handing back the files the run finished (see
  // ProcReport in ui/proc.h).
  using ReportingProcCall = std::function<int(const std::vector<std::string>&, int op, std::uintptr_t owner,
                                              std::vector<std::string>& finished)>;
  // Shows the statistics of one file, with `parent` as the window's parent.
  using StatisticsCall = std::function<void(QWidget* parent, const std::string& path)>;
  // Hands files to the mail client; false with a reason when it could not.
  using SendCall = std::function<bool(const std::vector<std::string>& paths, QString* reason)>;

  explicit FileListView(QWidget* parent);
  ~FileListView() override;

  // Lists `path`; an empty path empties the list. The sort direction starts
  // again at ascending.
  void showFolder(const QString& path);
  QString folder() const { return folder_; }
  // Reads the listed folder again, keeping the sort and the selection of
  // the files that are still there.
  void reload();
  // Lists the folder that holds the listed one; nothing at the root.
  void showParentFolder();
  // Whether files whose names start with a dot are listed (they are unless
  // told otherwise); a change lists the folder again.
  void setShowHidden(bool show);
  bool showHidden() const { return showHidden_; }
  void setListStyle(ListStyle style);
  ListStyle listStyle() const { return style_; }
  // Puts the icons back on their grid (Icon and SmallIcon styles only).
  void lineUp();
  // Runs a command by its identifier (app/commands/command_ids.h; the
  // view-style ones included); false for an identifier it does not know.
  // A selection that does not fit the command gets its message; while an
  // operation runs, a command that startsWork() does nothing.
  bool runCommand(int command);
  // Whether `command` works on the selected files: the encrypting ones,
  // Wipe and Send need one or more, the decrypting ones and the statistics
  // exactly one.
  static bool needsSelection(int command);
  // Whether `command` works on files or their settings (those above and
  // Preferences): none of them starts while an operation runs.
  static bool startsWork(int command);
  // Whether the selection fits `command` now (always for commands that do
  // not need one): menus show the others disabled.
  bool fitsSelection(int command) const;

  // Runs the operation `op` (0..4) on every file under `folder`, as the
  // commands do on the selection, then reads the listed folder again.
  void runOnFolder(const QString& folder, int op);

  // Whether a drop of `data` would be taken: local files or folders,
  // dragged from another program (`source` is null then).
  static bool takesDrop(const QMimeData* data, const QObject* source);
  // Runs a drop's files and folders as the encryption with a passphrase
  // does, or the decryption when every one of them ends in ".kvp"; false,
  // with nothing done, when the drop is not taken.
  bool dropFiles(const QMimeData* data, const QObject* source);

  // Lists the folder that holds the first of `paths`, with those of them
  // that lie there selected.
  void showFiles(const QStringList& paths);

  // Full paths of the selected files, top to bottom.
  std::vector<std::string> selectedPaths() const;
  struct SelectionSize {
    int files = 0;
    std::int64_t bytes = 0;
  };
  // How many files are selected and their sizes' sum.
  SelectionSize selectionSize() const;

  // Sorts by `column` as a header click would, in the given direction.
  void sortBy(int column, Qt::SortOrder order);
  // The column the list is sorted by, -1 while it is in listing order.
  int sortColumn() const;
  Qt::SortOrder sortOrder() const;
  // Widths of the visible columns (Name, Size, Type, Modified). Until they
  // are set, the first listing with files sizes them to their contents.
  QList<int> columnWidths() const;
  void setColumnWidths(const QList<int>& widths);

  // The engine entry; by default the engine library's ProcReport.
  void setProcCall(ProcCall call);
  void setReportingProcCall(ReportingProcCall call) { proc_ = std::move(call); }
  // The statistics window. There is none by default (the command then says
  // so): the main window sets kv::app::showFileStatistics here.
  void setStatisticsCall(StatisticsCall call) { statistics_ = std::move(call); }
  // The mail hand-over; by default kv::app::sendFiles.
  void setSendCall(SendCall call) { send_ = std::move(call); }

 Q_SIGNALS:
  // The display style changed (from setListStyle or the context menu).
  void listStyleChanged(kv::app::ListStyle style);
  // An operation of the engine started (true) or ended (false): nothing
  // else may start meanwhile.
  void operationRunning(bool running);
  // A folder was listed (also when the same one is read again).
  void folderShown(const QString& path);
  // The selected files may have changed (also after a listing).
  void selectionChanged();
  // A run ended having finished `files` (full paths): the outputs written,
  // or for a wipe the files removed. Not sent when it finished none.
  void runFinished(int op, const QStringList& files);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* currentView() const;
  void sortByColumn(int column);
  void openItem();
  void showContextMenu(const QPoint& globalPosition);
  void showKeyboardContextMenu();
  // The list's own keys; false for a key it leaves to the view.
  bool handleKey(const QKeyEvent& key);
  void fitColumnsToContents();
  int tenDigitsWidth() const;
  void tell(const QString& text);
  // Selects the rows of `paths` that the listing holds, and only those.
  void selectPaths(const std::vector<std::string>& paths);
  int selectionMarkRow() const;
  void runEngineCommand(int op, const QString& noneText, const QString& tooManyText);
  // Calls the engine with the list and the window's commands disabled;
  // tells what the run finished (runFinished).
  int callEngine(const std::vector<std::string>& files, int op);
  // Watches the listed folder (and no other).
  void watchFolder(const QString& path);
  // Reads the folder again after a change, unless a run is going on.
  void reloadAfterChange();

  FileListModel* model_;
  QStackedWidget* stack_;
  QTreeView* details_;
  QListView* icons_;
  QAbstractItemDelegate* plainIcons_ = nullptr;
  QAbstractItemDelegate* smallIcons_ = nullptr;
  QString folder_;
  ListStyle style_ = ListStyle::Report;
  bool showHidden_ = true;
  bool lastSortAscending_ = false;
  bool fitColumnsPending_ = true;  // no widths chosen yet
  ReportingProcCall proc_;
  StatisticsCall statistics_;
  SendCall send_;
  QFileSystemWatcher* watcher_;
  QTimer* changeDelay_;  // one reading for the changes within its interval
  bool running_ = false;
  bool changedWhileRunning_ = false;
};

}  // namespace kv::app
