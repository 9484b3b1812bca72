/*
 * Reads one folder's files into a list of entries and serves them to Qt's item views as a flat
 * five-column table. readFolder stats each file, sorts the entries by name and numbers them in
 * that order. setEntries replaces all rows with one model reset. sortBy reorders the same entries
 * in place and moves the persistent indexes (the views' selection and current item) to the new
 * rows. data formats each cell from the stored entry on request, and mimeData turns dragged rows
 * into file URLs.
 */
#include "app/file_list/file_list_model.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <numeric>
#include <system_error>

namespace kv::app {

// Works on the decimal digits with the sign set aside. In 1234567 there are seven digits, and a
// comma goes before each digit that has 6 or 3 digits left, giving 1,234,567. For -1234 the result
// is 1,234 with the minus put back in front.
QString groupThousands(std::int64_t value) {
  const QString digits = QString::number(value);
  const int sign = value < 0 ? 1 : 0;
  QString grouped;
  const int count = static_cast<int>(digits.size()) - sign;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0) grouped += QLatin1Char(',');
    grouped += digits[sign + i];
  }
  return (sign != 0 ? QStringLiteral("-") : QString()) + grouped;
}

QString formatModified(std::int64_t secondsSinceEpoch) {
  const QDateTime local = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch);
  const QDate date = local.date();
  const QTime time = local.time();
  return QString::asprintf("%.2d/%.2d/%d %.2d:%.2d", date.month(), date.day(), date.year(), time.hour(),
                           time.minute());
}

namespace {

// The type's description, or for a type nobody described, "KVP File" from
// the extension (or "File"), the way file managers name them.
QString typeName(const QMimeDatabase& types, const QString& fileName) {
  // Matches by extension only. isDefault means the database knew no type, which leaves the
  // name-based fallback below.
  const QMimeType type = types.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  if (!type.isDefault()) return type.comment();
  const int dot = static_cast<int>(fileName.lastIndexOf(QLatin1Char('.')));
  // No dot, a dot only at the start (.profile has its dot at 0) or a dot at the end leaves no
  // extension to name. An unknown notes.kvp gives KVP File.
  if (dot <= 0 || dot == fileName.size() - 1) return QStringLiteral("File");
  return fileName.mid(dot + 1).toUpper() + QStringLiteral(" File");
}

}  // namespace

std::vector<FileEntry> readFolder(const std::string& folder, bool showHidden) {
  std::vector<FileEntry> entries;
  std::error_code error;
  // Errors come back through error, not as exceptions, so a missing folder stops here with an
  // empty list. With skip_permission_denied, a folder the user may not read also lists as empty.
  std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                         error);
  if (error) return entries;
  const QMimeDatabase types;
  const QFileIconProvider icons;
  // An error while stepping ends the loop but keeps the entries read so far.
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string path = it->path().string();
    if (!showHidden && it->path().filename().string().starts_with('.')) continue;
    struct stat info {};
    // A link is listed as what it points to; a broken one as itself.
    if (::stat(path.c_str(), &info) != 0 && ::lstat(path.c_str(), &info) != 0) continue;
    // stat follows links, so links to folders are left out along with the folders themselves.
    if (S_ISDIR(info.st_mode)) continue;
    FileEntry entry;
    entry.path = path;
    const QString fileName = QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
    entry.name = fileName;  // as stored: Linux tells README.md from Readme.md
    // By the name alone: reading contents would stall on pipes and slow
    // folders down.
    entry.type = typeName(types, fileName);
    entry.icon = icons.icon(QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))));
    entry.size = static_cast<std::int64_t>(info.st_size);
    entry.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    entries.push_back(std::move(entry));
  }
  // Names that differ only in case, such as README.md and Readme.md, fall back to byte order of
  // the path, which puts the capital E first. Every read of the folder gives the same order.
  std::stable_sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) {
    const int order = a.name.compare(b.name, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a.path < b.path;
  });
  // index records the name order. sortBy moves each entry together with its index, so index still
  // gives the file's place in name order after any later sort.
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].index = static_cast<int>(i);
  return entries;
}

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

// This is a reset, not a set of row changes: the views drop their selection, current item and
// persistent indexes, which callers restore by path.
void FileListModel::setEntries(std::vector<FileEntry> entries) {
  beginResetModel();
  entries_ = std::move(entries);
  endResetModel();
}

void FileListModel::sortBy(int column, bool ascending) {
  if (column < 0 || column >= kColumnCount) return;
  // Sorts row numbers instead of entries, so the old-to-new row mapping is known afterwards for
  // the persistent indexes.
  std::vector<int> order(entries_.size());
  std::iota(order.begin(), order.end(), 0);
  auto less = [this, column](int left, int right) {
    const FileEntry& a = entries_[static_cast<std::size_t>(left)];
    const FileEntry& b = entries_[static_cast<std::size_t>(right)];
    // Numeric columns compare as numbers: 9 bytes sorts before 10 bytes, which their text would
    // not do.
    if (column == kSizeColumn) return a.size < b.size;
    if (column == kModifiedColumn) return a.modified < b.modified;
    return text(a, column).compare(text(b, column), Qt::CaseInsensitive) < 0;
  };
  // Descending swaps the arguments instead of reversing the result, so rows that compare equal
  // keep their order in both directions.
  std::stable_sort(order.begin(), order.end(),
                   [&less, ascending](int a, int b) { return ascending ? less(a, b) : less(b, a); });

  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> newRow(order.size());
  std::vector<FileEntry> sorted;
  sorted.reserve(entries_.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    // newRow maps each old row to its new one. Sizes 30, 10, 20 sorted ascending give order 1, 2,
    // 0, so newRow becomes 2, 0, 1.
    newRow[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
    sorted.push_back(std::move(entries_[static_cast<std::size_t>(order[i])]));
  }
  entries_ = std::move(sorted);
  // The persistent indexes still hold old row numbers here, so each one is moved through newRow.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  for (const QModelIndex& index : before) {
    after << createIndex(newRow[static_cast<std::size_t>(index.row())], index.column());
  }
  changePersistentIndexList(before, after);
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QString FileListModel::text(const FileEntry& entry, int column) const {
  switch (column) {
    case kNameColumn: return entry.name;
    case kSizeColumn: return groupThousands(entry.size);
    case kTypeColumn: return entry.type;
    case kModifiedColumn: return formatModified(entry.modified);
    case kFullPathColumn: return QFile::decodeName(QByteArray::fromStdString(entry.path));
    default: return {};
  }
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const FileEntry& row = entry(index.row());
  switch (role) {
    case Qt::DisplayRole: return text(row, index.column());
    case Qt::DecorationRole: return index.column() == kNameColumn ? QVariant(row.icon) : QVariant();
    case Qt::TextAlignmentRole:
      // Sizes line up on their last digit, so their lengths compare at a glance.
      return static_cast<int>((index.column() == kSizeColumn ? Qt::AlignRight : Qt::AlignLeft) |
                              Qt::AlignVCenter);
    case Qt::ToolTipRole:
      // The whole name, whatever the column's width cuts off.
      return index.column() == kNameColumn ? QVariant(row.name) : QVariant();
    // This is the place from readFolder's name order, not the current row, which sortBy may have
    // changed.
    case Qt::UserRole: return index.column() == kNameColumn ? QVariant(row.index) : QVariant();
    // Raw bytes, not a QString, so a path that is invalid in the local encoding still reaches the
    // commands unchanged.
    case kPathRole: return QByteArray::fromStdString(row.path);
    default: return {};
  }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case kNameColumn: return QStringLiteral("Name");
    case kSizeColumn: return QStringLiteral("Size");
    case kTypeColumn: return QStringLiteral("Type");
    case kModifiedColumn: return QStringLiteral("Modified");
    default: return QString();
  }
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

QStringList FileListModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* FileListModel::mimeData(const QModelIndexList& indexes) const {
  // A row comes once for each of its cells: each file is named once, in
  // the list's order.
  std::vector<int> rows;
  for (const QModelIndex& index : indexes) {
    if (index.isValid() && index.row() < rowCount()) rows.push_back(index.row());
  }
  // Sorting puts duplicates side by side for std::unique. A row selected in four cells comes in
  // four times and leaves once.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  QList<QUrl> urls;
  for (const int row : rows)
    urls << QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(entry(row).path)));
  auto* data = new QMimeData;
  data->setUrls(urls);
  return data;
}

// Copy only: a drag out of the list never removes files from the folder.
Qt::DropActions FileListModel::supportedDragActions() const { return Qt::CopyAction; }

bool FileListModel::canDropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) const {
  return false;
}

bool FileListModel::dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) {
  return false;
}

}  // namespace kv::app
