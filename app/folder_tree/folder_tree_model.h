#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace kv::app {

// The folders under a few top-level folders, read one level at a time:
// a folder's subfolders are read when it is first expanded or selected and
// then kept (refresh() reads them again). Whether a folder has subfolders at
// all is found by a short scan of that one folder when the view first asks,
// so the expand button shows before its children are read. Hidden folders
// (names starting with a dot) are left out unless setShowHidden(true). Paths are kept as the file
// system's bytes, so a name that is not valid UTF-8 can still be opened;
// such a folder has no QString path (pathOf() returns an empty string).
class FolderTreeModel : public QAbstractItemModel {
 public:
  // The full path of a folder as a QString, empty when it has none.
  static constexpr int kPathRole = Qt::UserRole + 1;
  // A folder scan stops after this many entries; a folder with more entries
  // and no subfolder among them is offered an expand button.
  static constexpr int kScanLimit = 2048;

  explicit FolderTreeModel(const std::vector<std::string>& topLevelPaths, QObject* parent = nullptr);
  ~FolderTreeModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The folder's full path, or an empty string when it cannot be written as
  // a QString (a name that is not valid UTF-8).
  QString pathOf(const QModelIndex& index) const;
  // The folder's path as the file system's bytes.
  std::string bytesOf(const QModelIndex& index) const;
  // Reads a folder's subfolders again: new ones are added, vanished ones
  // removed, the others (and what is read below them) are kept.
  void refresh(const QModelIndex& index);
  // The folder at `path` (file-system bytes, absolute and clean), found
  // under the top-level folder that holds it most closely, reading the
  // folders on the way down; invalid when the tree does not show it.
  QModelIndex findFolder(const std::string& path);
  // The same among the folders read already, reading nothing.
  QModelIndex findReadFolder(const std::string& path);
  // Shows or leaves out hidden folders; what is read already is read again.
  void setShowHidden(bool show);
  bool showHidden() const { return showHidden_; }

 private:
  struct Node;
  Node* nodeOf(const QModelIndex& index) const;
  QModelIndex indexOf(Node* node) const;
  std::vector<std::unique_ptr<Node>> readChildren(Node* parent) const;
  QModelIndex find(const std::string& path, bool read);

  std::vector<std::unique_ptr<Node>> roots_;
  QIcon folderIcon_;
  QIcon homeIcon_;
  QIcon driveIcon_;
  bool showHidden_ = false;
};

}  // namespace kv::app
