#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::app {

// One file of a listing.
struct FileEntry {
  std::string path;  // the full path, byte for byte as the file system has it
  QString name;      // as the list shows it: the name as stored
  QString type;
  QIcon icon;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
  int index = 0;              // place in the listing, from 0
};

// The columns of the list, and what their cells hold.
enum FileColumn : int {
  kNameColumn = 0,
  kSizeColumn,
  kTypeColumn,
  kModifiedColumn,
  kFullPathColumn,
  kColumnCount
};

// 1234567 as "1,234,567"; a minus sign stays in front.
QString groupThousands(std::int64_t value);
// A time as the list shows it: local time, "MM/DD/YYYY hh:mm".
QString formatModified(std::int64_t secondsSinceEpoch);

// The files of `folder` (not its folders) in name order, without regard to
// case; hidden files (names starting with a dot) only when `showHidden`. A
// folder that cannot be read gives none.
std::vector<FileEntry> readFolder(const std::string& folder, bool showHidden = true);

// The files of one folder as rows of five columns. Item data (Qt::UserRole
// on column 0) is the row's place in the listing; kPathRole on any column
// gives the full path's bytes. The name's tooltip is the whole name; sizes
// are right-aligned, the other cells left-aligned. Rows dragged out carry
// their files' URLs ("text/uri-list"), to be copied, never moved.
class FileListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kPathRole = Qt::UserRole + 1;

  explicit FileListModel(QObject* parent);

  void setEntries(std::vector<FileEntry> entries);
  const FileEntry& entry(int row) const { return entries_[static_cast<std::size_t>(row)]; }
  // Orders the rows by `column`: sizes and times as numbers, texts without
  // regard to case; equal rows keep their order. Selection follows.
  void sortBy(int column, bool ascending);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override;
  // Nothing is dropped into the model: files dropped on the list are
  // requests for the engine (FileListView::dropFiles).
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

 private:
  QString text(const FileEntry& entry, int column) const;

  std::vector<FileEntry> entries_;
};

}  // namespace kv::app
