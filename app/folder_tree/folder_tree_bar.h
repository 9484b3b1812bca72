#pragma once

#include <QDir>
#include <QDockWidget>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>

class QFileSystemWatcher;
class QModelIndex;
class QPoint;
class QTimer;
class QTreeView;

namespace kv::app {

class FolderTreeModel;

// The "All Folders" bar: a tree of folders (no files) under the user's home
// folder, with the whole file system ("/") as a second top-level item.
// Selecting a folder tells the file list which folder to show; a right
// click offers to open the folder with the desktop's opener, or to encrypt,
// decrypt or wipe the files under it; F5 reads the selected folder's
// subfolders again. Expanded folders are watched: a subfolder made, renamed
// or removed elsewhere shows within a moment.
class FolderTreeBar : public QDockWidget {
  Q_OBJECT
 public:
  // Hands a folder to the desktop (the file manager); returns 0 when the
  // desktop took it, otherwise an error number (errno) naming the reason.
  using Opener = std::function<int(const QUrl& folder)>;

  explicit FolderTreeBar(QWidget* parent, const QString& rootPath = QDir::homePath());
  ~FolderTreeBar() override;

  // Replaces the desktop opener behind the context menu's "Open".
  void setOpener(Opener opener);
  // Shows or leaves out hidden folders (names starting with a dot); left
  // out unless asked.
  void setShowHidden(bool show);
  // Selects the folder at `path`, expanding the folders down to it, without
  // telling anyone (folderSelected is not sent): the list shows it already.
  // A folder the tree does not show leaves nothing selected; an empty path
  // changes nothing.
  void selectFolder(const QString& path);
  // The selected folder's path; empty when none is selected.
  QString selectedFolder() const;

 protected:
  void changeEvent(QEvent* event) override;

 Q_SIGNALS:
  // A folder was selected: its full path, or an empty string when it has no
  // file-system path or cannot be read (the list then shows nothing).
  void folderSelected(const QString& path);
  // The context menu asked for an operation (0..4) on the files under the
  // folder `path`.
  void folderOperation(const QString& path, int op);

 private:
  void onFolderSelected(const QModelIndex& current);
  void showFolderMenu(const QPoint& viewportPos);
  void refreshCurrent();
  void showFailure(const QString& text, const QString& detail);
  // Reads the folders that changed again, unless the bar is disabled (an
  // operation runs): then once it is enabled again.
  void rereadChanged();

  FolderTreeModel* model_ = nullptr;
  QTreeView* tree_ = nullptr;
  Opener opener_;
  QFileSystemWatcher* watcher_ = nullptr;
  QTimer* changeDelay_ = nullptr;  // one reading for the changes within its interval
  QSet<QString> changed_;
  bool following_ = false;  // selectFolder is at work
};

}  // namespace kv::app
