/*
 * Presents folders to Qt views as a tree that is built lazily from POSIX directory reads. Each
 * Node owns its children through unique_ptr and points back to its parent, and every model index
 * carries its Node as the internal pointer, so index() and parent() need no search. Before a
 * folder is read, hasChildren() answers from a short scan; fetchMore() then reads the folder once
 * and inserts its sorted children. refresh() and setShowHidden() read folders again and merge the
 * result by leaf name, so rows that still exist keep what was read below them. find() walks down
 * from the closest top-level folder and can read folders on the way.
 */
#include "app/folder_tree/folder_tree_model.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <algorithm>
#include <optional>
#include <unordered_set>

namespace kv::app {

// One folder in the tree. roots_ owns the top-level nodes and each node owns its children, so a
// node's address stays fixed while it lives and can serve as an index's internal pointer.
struct FolderTreeModel::Node {
  Node* parent = nullptr;
  // Position in the parent's children or in roots_. It must be renumbered whenever that list
  // changes, because indexOf() builds indexes from it.
  int row = 0;
  std::string path;  // full path, file-system bytes
  std::string leaf;  // last component, file-system bytes
  QString name;      // shown text
  QString qpath;     // full path as text, empty when the bytes are not UTF-8
  const QIcon* icon = nullptr;
  // Set once fetchMore() has read the folder; from then on the children list is the answer and no
  // scan runs.
  bool childrenRead = false;
  // Mutable so that the const hasChildren() can cache its scan; otherwise it is 0 or 1.
  mutable int subfolders = -1;  // -1: not looked at yet
  std::vector<std::unique_ptr<Node>> children;
};

namespace {

// Avoids a doubled slash: joinPath("/", "home") gives "/home", and joinPath("/home", "a") gives
// "/home/a".
std::string joinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Checks characters in order, so the check stops at the terminating NUL of a short name and reads
// nothing past it.
bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A folder entry that the tree shows: a directory or a link to one, hidden
// only when `showHidden`. Only links and entries of unknown type cost a stat.
bool isShownFolder(const std::string& dir, const dirent* entry, bool showHidden) {
  if (isDotOrDotDot(entry->d_name)) return false;
  // The hidden test comes before any stat, so a hidden entry costs no system call.
  if (entry->d_name[0] == '.' && !showHidden) return false;
  if (entry->d_type == DT_DIR) return true;
  // A regular file or other known type is rejected without a system call. stat() follows a link,
  // so a link to a folder counts and a dangling link does not.
  if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
  struct stat info;
  return ::stat(joinPath(dir, entry->d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// 1 when `dir` holds a shown folder, or when it has more entries than the
// scan looks at; 0 when it has none or cannot be read.
int scanForSubfolder(const std::string& dir, int limit, bool showHidden) {
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return 0;
  int found = 0;
  int seen = 0;
  // Every entry that is not a shown folder counts toward the limit, including "." and "..". With a
  // limit of 2048, the 2049th such entry ends the scan with 1.
  while (const dirent* entry = ::readdir(handle)) {
    if (isShownFolder(dir, entry, showHidden) || ++seen > limit) {
      found = 1;
      break;
    }
  }
  ::closedir(handle);
  return found;
}

QString textPathOf(const std::string& bytes) {
  const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // Decodes with Qt's file-name codec and encodes back; a path whose bytes do not survive the
  // round trip gets an empty QString, which the model treats as having no text path.
  const QString text = QFile::decodeName(raw);
  return QFile::encodeName(text) == raw ? text : QString();
}

bool comesBefore(const QString& a, const std::string& aBytes, const QString& b, const std::string& bBytes) {
  // Compares case-insensitively first, then case-sensitively, then by raw bytes, so names that
  // differ only in case or decode to the same text still get a fixed order, for example "Apple"
  // before "apple" before "banana".
  if (const int folded = a.compare(b, Qt::CaseInsensitive); folded != 0) return folded < 0;
  if (const int exact = a.compare(b, Qt::CaseSensitive); exact != 0) return exact < 0;
  return aBytes < bBytes;
}

// Normal pixmaps from `closed`, selected ones from `open` when the theme has it.
QIcon withOpenState(const QIcon& closed, const QIcon& open) {
  if (open.isNull()) return closed;
  QIcon icon;
  // The merged icon holds pixmaps only at these five sizes.
  for (const int size : {16, 22, 24, 32, 48}) {
    icon.addPixmap(closed.pixmap(size), QIcon::Normal);
    icon.addPixmap(open.pixmap(size), QIcon::Selected);
  }
  return icon;
}

}  // namespace

FolderTreeModel::FolderTreeModel(const std::vector<std::string>& topLevelPaths, QObject* parent)
    : QAbstractItemModel(parent) {
  // The icons are built once here. Each node points at one of these members, so they must outlive
  // every node.
  const QFileIconProvider provider;
  const QIcon folder = provider.icon(QAbstractFileIconProvider::Folder);
  folderIcon_ = withOpenState(folder, QIcon::fromTheme("folder-open"));
  homeIcon_ = QIcon::fromTheme("user-home", folderIcon_);
  driveIcon_ = provider.icon(QAbstractFileIconProvider::Drive);
  for (const std::string& path : topLevelPaths) {
    auto node = std::make_unique<Node>();
    node->row = static_cast<int>(roots_.size());
    node->path = path;
    const std::size_t slash = path.find_last_of('/');
    // The leaf of "/" is "/" itself, a path with no slash is its own leaf, and "/home/user" gives
    // "user".
    node->leaf = path == "/" || slash == std::string::npos ? path : path.substr(slash + 1);
    // The shown name is decoded as UTF-8, while qpath goes through the file-name codec and may be
    // empty.
    node->name = QString::fromUtf8(node->leaf.data(), static_cast<qsizetype>(node->leaf.size()));
    node->qpath = textPathOf(path);
    node->icon = path == "/" ? &driveIcon_ : &homeIcon_;
    roots_.push_back(std::move(node));
  }
}

FolderTreeModel::~FolderTreeModel() = default;

FolderTreeModel::Node* FolderTreeModel::nodeOf(const QModelIndex& index) const {
  // An invalid index stands for the invisible root and becomes nullptr, which callers read as
  // roots_.
  return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex FolderTreeModel::indexOf(Node* node) const {
  // The index takes its row from node->row, so that value must be current.
  return node == nullptr ? QModelIndex() : createIndex(node->row, 0, node);
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  const Node* owner = nodeOf(parent);
  const auto& list = owner == nullptr ? roots_ : owner->children;
  if (row >= static_cast<int>(list.size())) return {};
  return createIndex(row, 0, list[static_cast<std::size_t>(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
  const Node* node = nodeOf(child);
  return node == nullptr ? QModelIndex() : indexOf(node->parent);
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
  // Only column 0 items have children.
  if (parent.column() > 0) return 0;
  const Node* node = nodeOf(parent);
  return static_cast<int>(node == nullptr ? roots_.size() : node->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
  const Node* node = nodeOf(parent);
  if (node == nullptr) return !roots_.empty();
  if (node->childrenRead) return !node->children.empty();
  // The scan runs at most once for an unread folder, until refresh() resets subfolders to -1. It
  // can report 1 for a folder that merely has many entries; fetchMore() later corrects this to 0.
  if (node->subfolders < 0) node->subfolders = scanForSubfolder(node->path, kScanLimit, showHidden_);
  return node->subfolders != 0;
}

bool FolderTreeModel::canFetchMore(const QModelIndex& parent) const {
  const Node* node = nodeOf(parent);
  // The invisible root is never fetched, because the constructor fills roots_.
  return node != nullptr && !node->childrenRead;
}

// Builds the nodes without changing the model, so that callers can wrap the change in begin/end
// calls. An unreadable folder gives an empty list, the same as an empty folder.
std::vector<std::unique_ptr<FolderTreeModel::Node>> FolderTreeModel::readChildren(Node* parent) const {
  std::vector<std::unique_ptr<Node>> children;
  DIR* handle = ::opendir(parent->path.c_str());
  if (handle == nullptr) return children;
  while (const dirent* entry = ::readdir(handle)) {
    if (!isShownFolder(parent->path, entry, showHidden_)) continue;
    auto node = std::make_unique<Node>();
    node->parent = parent;
    node->leaf = entry->d_name;
    node->path = joinPath(parent->path, node->leaf);
    node->name = QString::fromUtf8(node->leaf.data(), static_cast<qsizetype>(node->leaf.size()));
    // A child of a folder with no text path has none either, so the round trip is skipped for it.
    node->qpath = parent->qpath.isEmpty() ? QString() : textPathOf(node->path);
    node->icon = &folderIcon_;
    children.push_back(std::move(node));
  }
  ::closedir(handle);
  // Both fetchMore() and refresh() get children in this one order, which is what lets refresh()
  // merge the two lists in a single pass.
  std::sort(children.begin(), children.end(),
            [](const auto& a, const auto& b) { return comesBefore(a->name, a->leaf, b->name, b->leaf); });
  for (std::size_t row = 0; row < children.size(); ++row) children[row]->row = static_cast<int>(row);
  return children;
}

void FolderTreeModel::fetchMore(const QModelIndex& parent) {
  Node* node = nodeOf(parent);
  if (node == nullptr || node->childrenRead) return;
  auto children = readChildren(node);
  // The folder is marked read even when it is empty or unreadable, so canFetchMore() stops asking;
  // refresh() is the way to read it again.
  node->childrenRead = true;
  node->subfolders = children.empty() ? 0 : 1;
  if (children.empty()) {
    Q_EMIT dataChanged(parent, parent);  // the expand button goes away
    return;
  }
  // The parent had no rows, so all n children go in as rows 0 to n-1.
  beginInsertRows(parent, 0, static_cast<int>(children.size()) - 1);
  node->children = std::move(children);
  endInsertRows();
}

void FolderTreeModel::refresh(const QModelIndex& index) {
  Node* node = nodeOf(index);
  if (node == nullptr) return;
  // An unread folder has no rows to merge. Forgetting its scan result and signalling a change
  // makes the view call hasChildren() again.
  if (!node->childrenRead) {
    node->subfolders = -1;
    Q_EMIT dataChanged(index, index);
    return;
  }
  auto fresh = readChildren(node);
  auto& kept = node->children;
  const auto renumber = [&kept] {
    for (std::size_t row = 0; row < kept.size(); ++row) kept[row]->row = static_cast<int>(row);
  };
  std::unordered_set<std::string> present;
  for (const auto& candidate : fresh) present.insert(candidate->leaf);
  // Vanished rows are removed from the back, so the rows still to be checked keep their numbers.
  // Each removal is its own begin/end pair, and rows are renumbered before endRemoveRows().
  for (int row = static_cast<int>(kept.size()) - 1; row >= 0; --row) {
    if (present.count(kept[static_cast<std::size_t>(row)]->leaf) != 0) continue;
    beginRemoveRows(index, row, row);
    kept.erase(kept.begin() + row);
    renumber();
    endRemoveRows();
  }
  // Both lists are in the same order: walk them together and insert what is new.
  std::size_t at = 0;
  // Example: with kept [a, c] and fresh [a, b, c], a matches and at becomes 1; b differs from c,
  // so it is inserted at row 1 and at becomes 2; then c matches. A fresh node that matches is
  // dropped, so the kept node keeps its subtree.
  for (auto& candidate : fresh) {
    if (at < kept.size() && kept[at]->leaf == candidate->leaf) {
      ++at;
      continue;
    }
    const int row = static_cast<int>(at);
    beginInsertRows(index, row, row);
    kept.insert(kept.begin() + row, std::move(candidate));
    renumber();
    endInsertRows();
    ++at;
  }
  // After a read the answer is exact, so no scan is needed until the next reset.
  node->subfolders = kept.empty() ? 0 : 1;
  Q_EMIT dataChanged(index, index);
}

namespace {

// The components of `path` below `top` when `top` holds it (or is it);
// nullopt otherwise.
std::optional<std::vector<std::string>> componentsBelow(const std::string& top, const std::string& path) {
  std::string rest;
  // Every absolute path lies under "/": "/usr/lib" gives ["usr", "lib"].
  if (top == "/") {
    if (path.empty() || path.front() != '/') return std::nullopt;
    rest = path.substr(1);
  } else if (path == top) {
    return std::vector<std::string>{};
  } else if (path.size() > top.size() && path.compare(0, top.size(), top) == 0 && path[top.size()] == '/') {
    rest = path.substr(top.size() + 1);
  } else {
    return std::nullopt;
  }
  std::vector<std::string> parts;
  // Empty components from doubled or trailing slashes are skipped: "a//b/" gives ["a", "b"].
  for (std::size_t at = 0; at < rest.size();) {
    const std::size_t slash = std::min(rest.find('/', at), rest.size());
    if (slash > at) parts.push_back(rest.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

}  // namespace

QModelIndex FolderTreeModel::find(const std::string& path, bool read) {
  // The top-level folder that holds it most closely: the home folder
  // rather than "/".
  Node* top = nullptr;
  std::vector<std::string> parts;
  for (const auto& root : roots_) {
    auto below = componentsBelow(root->path, path);
    // Fewer remaining components means a deeper top-level folder. With roots "/" and "/home/user",
    // the path "/home/user/docs" has 1 part below the second root and 3 below "/", so the second
    // root is chosen.
    if (below && (top == nullptr || below->size() < parts.size())) {
      top = root.get();
      parts = std::move(*below);
    }
  }
  if (top == nullptr) return {};
  QModelIndex at = indexOf(top);
  for (const std::string& part : parts) {
    Node* node = nodeOf(at);
    // With read false, an unread folder on the way ends the search. With read true, fetchMore()
    // reads it and emits the inserts, and node stays valid because nodes do not move.
    if (!node->childrenRead) {
      if (!read) return {};
      fetchMore(at);
    }
    const auto child = std::find_if(node->children.begin(), node->children.end(),
                                    [&part](const auto& candidate) { return candidate->leaf == part; });
    if (child == node->children.end()) return {};
    at = indexOf(child->get());
  }
  return at;
}

QModelIndex FolderTreeModel::findFolder(const std::string& path) { return find(path, true); }

QModelIndex FolderTreeModel::findReadFolder(const std::string& path) { return find(path, false); }

void FolderTreeModel::setShowHidden(bool show) {
  if (show == showHidden_) return;
  showHidden_ = show;
  // Every folder read so far is read again, top down, so what is expanded
  // stays expanded; the others are scanned again when next looked at.
  std::vector<Node*> pending;
  for (const auto& root : roots_) pending.push_back(root.get());
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    // Each node is refreshed before its children are pushed, so only children that survived the
    // new read are visited. Unread children have no children of their own and only lose their scan
    // result.
    refresh(indexOf(node));
    for (const auto& child : node->children) pending.push_back(child.get());
  }
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
  const Node* node = nodeOf(index);
  if (node == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole: return node->name;
    // icon is always set to one of the three member icons, so it can be dereferenced here.
    case Qt::DecorationRole: return *node->icon;
    // A folder with no text path shows its name as the tooltip.
    case Qt::ToolTipRole: return node->qpath.isEmpty() ? node->name : node->qpath;
    case kPathRole: return node->qpath;
    default: return {};
  }
}

QString FolderTreeModel::pathOf(const QModelIndex& index) const {
  const Node* node = nodeOf(index);
  return node == nullptr ? QString() : node->qpath;
}

std::string FolderTreeModel::bytesOf(const QModelIndex& index) const {
  const Node* node = nodeOf(index);
  return node == nullptr ? std::string() : node->path;
}

}  // namespace kv::app
