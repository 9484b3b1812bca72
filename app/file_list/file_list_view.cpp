/*
 * Shows one folder's files in either of two stacked views over one FileListModel: a QTreeView for
 * the details style and a QListView for the icon and list styles. The two views share one
 * selection model, so the selection survives a change of style. showFolder lists and watches a
 * folder. Folder changes, F5 and finished operations all come back through reload, which saves the
 * selected paths and the sort, lists the folder again and restores both. Commands, keys, the
 * context menu, double-clicks and drops from other programs end in runCommand or callEngine.
 * callEngine runs one engine operation at a time with the list disabled, and afterwards the folder
 * is read again and the files are reselected by path.
 */
#include "app/file_list/file_list_view.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/commands/command_ids.h"
#include "app/file_list/file_list_model.h"
#include "app/send/send_files.h"
#include "engine/job/operation_code.h"
#include "ui/proc.h"
#include "ui/window_ref.h"

namespace kv::app {

namespace {

using namespace command;

constexpr int kColumnWidths[kColumnCount] = {150, 80, 125, 150, 0};
// The four columns before the full path (Name, Size, Type, Modified) are the ones fitted, saved
// and sortable.
constexpr int kVisibleColumns = kFullPathColumn;
// Sized to their contents, a long name or type takes no more than this.
constexpr int kMostFittedWidth[kVisibleColumns] = {400, 0, 250, 0};

// How many selected files the file commands need.
enum class Needs { AnyFiles, OneFile };
// Commands not listed here need no selection: fitsSelection lets them through, and needsSelection
// and startsWork go by this table alone.
const std::pair<int, Needs> kSelectionNeeds[] = {
    {kEncryptWithPassword, Needs::AnyFiles},
    {kEncryptWithUserKey, Needs::AnyFiles},
    {kWipe, Needs::AnyFiles},
    {kSendFiles, Needs::AnyFiles},
    {kSend, Needs::AnyFiles},
    {kDecryptWithPassword, Needs::OneFile},
    {kDecryptWithUserKey, Needs::OneFile},
    {kFileStatistics, Needs::OneFile},
    {kStatistics, Needs::OneFile},
};

// How long after a change the listed folder is read again: the changes
// that come meanwhile are read with it.
constexpr int kChangeDelayMs = 200;

// The engine gets a null-terminated array of C strings that point into files and stay valid for
// the length of the call. The captureless callback gets finished as its context and appends each
// path the engine reports.
int callProc(const std::vector<std::string>& files, int op, std::uintptr_t owner,
             std::vector<std::string>& finished) {
  std::vector<const char*> list;
  list.reserve(files.size() + 1);
  for (const std::string& file : files) list.push_back(file.c_str());
  list.push_back(nullptr);
  return ProcReport(
      list.data(), op, owner,
      [](const char* path, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(path);
      },
      &finished);
}

// The local files and folders among a drop's URLs, as file-system bytes.
std::vector<std::string> droppedPaths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    // Only local files are kept; other URLs are skipped. encodeName gives the same file-system
    // bytes that the entries hold.
    if (url.isLocalFile() && !url.toLocalFile().isEmpty())
      paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  return paths;
}

bool endsWithKvp(const std::string& path) {
  static constexpr char kExtension[] = ".kvp";
  if (path.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = path[path.size() - 4 + i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kExtension[i]) return false;
  }
  return true;
}

// Restores the cursor however a listing ends.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Small icons: the name beside its icon rather than under it.
class SmallIconDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->decorationPosition = QStyleOptionViewItem::Left;
    option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option->features &= ~QStyleOptionViewItem::WrapText;
  }
};

}  // namespace

FileListView::FileListView(QWidget* parent)
    : QWidget(parent),
      model_(new FileListModel(this)),
      stack_(new QStackedWidget(this)),
      details_(new QTreeView(stack_)),
      icons_(new QListView(stack_)),
      proc_(callProc),
      send_([](const std::vector<std::string>& paths, QString* reason) { return sendFiles(paths, reason); }),
      watcher_(new QFileSystemWatcher(this)),
      changeDelay_(new QTimer(this)) {
  setObjectName(QStringLiteral("fileList"));
  // Single-shot: one timeout for each burst of changes.
  changeDelay_->setSingleShot(true);
  changeDelay_->setInterval(kChangeDelayMs);
  // Not restarted by each change: a folder that keeps changing is still
  // read every so often.
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    if (!changeDelay_->isActive()) changeDelay_->start();
  });
  connect(changeDelay_, &QTimer::timeout, this, &FileListView::reloadAfterChange);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);

  details_->setObjectName(QStringLiteral("fileListDetails"));
  details_->setAccessibleName(QStringLiteral("Files"));
  details_->setModel(model_);
  details_->setRootIsDecorated(false);
  details_->setItemsExpandable(false);
  details_->setUniformRowHeights(true);
  details_->setAllColumnsShowFocus(true);
  // Header clicks sort through sortByColumn and the model's sortBy; the view's own sorting stays
  // off.
  details_->setSortingEnabled(false);
  QHeaderView* header = details_->header();
  header->setStretchLastSection(false);
  header->setSectionsMovable(false);
  header->setSectionsClickable(true);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setSortIndicatorShown(false);
  for (int column = 0; column < kColumnCount; ++column) header->resizeSection(column, kColumnWidths[column]);
  // Sizes are shown in full (64 bits): the Size column is at least wide
  // enough for ten digits in the list's font.
  header->resizeSection(kSizeColumn, std::max(kColumnWidths[kSizeColumn], tenDigitsWidth()));
  // The full-path column is there for the commands, not to be seen or
  // widened.
  header->setSectionResizeMode(kFullPathColumn, QHeaderView::Fixed);
  header->setSectionHidden(kFullPathColumn, true);
  connect(header, &QHeaderView::sectionClicked, this, &FileListView::sortByColumn);

  icons_->setObjectName(QStringLiteral("fileListIcons"));
  icons_->setAccessibleName(QStringLiteral("Files"));
  icons_->setModel(model_);
  icons_->setModelColumn(kNameColumn);
  icons_->setWordWrap(true);
  plainIcons_ = icons_->itemDelegate();
  smallIcons_ = new SmallIconDelegate(icons_);
  // The icon view takes the details view's selection model, so both views show one selection and
  // every selection query here asks details_. The icon view's own selection model is no longer
  // used and is deleted.
  QItemSelectionModel* own = icons_->selectionModel();
  icons_->setSelectionModel(details_->selectionModel());
  delete own;

  for (QAbstractItemView* view :
       {static_cast<QAbstractItemView*>(details_), static_cast<QAbstractItemView*>(icons_)}) {
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows go out as files to copy; files from elsewhere come in through
    // the event filter (dropFiles).
    view->setDragDropMode(QAbstractItemView::DragOnly);
    view->setDefaultDropAction(Qt::CopyAction);
    // The viewport accepts drops so that drags from other programs reach it, where the event
    // filter handles them.
    view->viewport()->setAcceptDrops(true);
    // The filter goes on the view for keys and on its viewport for mouse, drag and context-menu
    // events.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    connect(view, &QAbstractItemView::doubleClicked, this, &FileListView::openItem);
    stack_->addWidget(view);
  }
  stack_->setCurrentWidget(details_);
  setFocusProxy(details_);
  connect(details_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &FileListView::selectionChanged);
  // A new listing drops the selection without a word from the selection model.
  connect(model_, &QAbstractItemModel::modelReset, this, &FileListView::selectionChanged);
}

int FileListView::tenDigitsWidth() const {
  // Ten digits with their three commas, plus 16 pixels of margin.
  return details_->fontMetrics().horizontalAdvance(QStringLiteral("0,000,000,000")) + 16;
}

FileListView::~FileListView() = default;

QWidget* FileListView::currentView() const { return stack_->currentWidget(); }

void FileListView::showFolder(const QString& path) {
  // Called while folder_ still holds the old folder, because watchFolder compares against it to
  // skip re-watching the same one.
  watchFolder(path);
  folder_ = path;
  // Set to descending, so the next header click sorts ascending.
  lastSortAscending_ = false;
  // The listing's own order is no sort: no arrow until a column is clicked.
  details_->header()->setSortIndicatorShown(false);
  if (path.isEmpty()) {
    model_->setEntries({});
    Q_EMIT folderShown(path);
    return;
  }
  {
    WaitCursor wait;
    // Updates stay off while the rows are replaced and the columns fitted, so the list paints
    // once.
    setUpdatesEnabled(false);
    model_->setEntries(readFolder(QFile::encodeName(path).toStdString(), showHidden_));
    // Columns are fitted only once, on the first listing that has rows, and only if no saved
    // widths were set before it.
    if (fitColumnsPending_ && model_->rowCount() > 0) fitColumnsToContents();
    setUpdatesEnabled(true);
  }
  Q_EMIT folderShown(path);
}

void FileListView::reload() {
  // The selection and sort are read before showFolder, because its reset clears the selection and
  // hides the sort arrow. Both are put back afterwards, by column and by path.
  const std::vector<std::string> selected = selectedPaths();
  const int column = sortColumn();
  const Qt::SortOrder order = sortOrder();
  showFolder(folder_);
  if (column >= 0) sortBy(column, order);
  selectPaths(selected);
}

void FileListView::watchFolder(const QString& path) {
  // The same folder, already watched, is left alone. Otherwise every watched folder is dropped
  // before the new one is added.
  if (path == folder_ && !watcher_->directories().isEmpty()) return;
  if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
  // A folder that cannot be watched (too many watches) is still listed; F5
  // reads it again.
  if (!path.isEmpty()) watcher_->addPath(path);
}

void FileListView::reloadAfterChange() {
  // The run's own outputs are read when it ends.
  if (running_) {
    // When the run ends, Running's destructor restarts the timer for this change.
    changedWhileRunning_ = true;
    return;
  }
  // Others' changes may come often: the rows stay where they were scrolled.
  auto* view = static_cast<QAbstractItemView*>(currentView());
  const int scrolled = view->verticalScrollBar()->value();
  reload();
  view->doItemsLayout();  // the scroll range of the new rows
  view->verticalScrollBar()->setValue(scrolled);
}

void FileListView::showFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  // The first path's folder is listed. Of all the paths, only those in that folder find rows to
  // select.
  showFolder(QFileInfo(paths.front()).path());
  std::vector<std::string> files;
  for (const QString& path : paths) files.push_back(QFile::encodeName(path).toStdString());
  selectPaths(files);
  // selectPaths made the first matching row in list order current, and that row is scrolled into
  // view.
  const QModelIndex current = details_->selectionModel()->currentIndex();
  if (current.isValid()) static_cast<QAbstractItemView*>(currentView())->scrollTo(current);
}

void FileListView::setProcCall(ProcCall call) {
  // The replacement takes no list of finished paths, so finished stays empty and runFinished is
  // never emitted for its runs.
  proc_ = [call = std::move(call)](const std::vector<std::string>& files, int op, std::uintptr_t owner,
                                   std::vector<std::string>&) { return call(files, op, owner); };
}

bool FileListView::takesDrop(const QMimeData* data, const QObject* source) {
  // A drag from this program is rows of the list itself: never a request.
  return source == nullptr && !droppedPaths(data).empty();
}

bool FileListView::dropFiles(const QMimeData* data, const QObject* source) {
  // Refused while an operation runs, and for drops that hold no local path.
  if (running_ || !takesDrop(data, source)) return false;
  const std::vector<std::string> paths = droppedPaths(data);
  // A drop of only .kvp files is decrypted; any other file in it makes the whole drop encrypted.
  // With a.kvp and b.txt, both files go to EncryptWithPassword.
  const bool allEncrypted = std::all_of(paths.begin(), paths.end(), endsWithKvp);
  callEngine(paths, allEncrypted ? DecryptWithPassword : EncryptWithPassword);
  // The folder is read again whatever the engine returned, since outputs may have appeared in it.
  reload();
  window()->activateWindow();
  return true;
}

void FileListView::showParentFolder() {
  // cleanPath drops a trailing slash and resolves .. parts, so /home/user/ goes up to /home. The
  // root has no parent, and the method stops there.
  const QString folder = QDir::cleanPath(folder_);
  if (folder.isEmpty() || folder == QStringLiteral("/")) return;
  showFolder(QFileInfo(folder).path());
}

void FileListView::fitColumnsToContents() {
  fitColumnsPending_ = false;
  QHeaderView* header = details_->header();
  for (int column = 0; column < kVisibleColumns; ++column) {
    // QTreeView hides the hint that QAbstractItemView offers publicly.
    const int contents = static_cast<const QAbstractItemView*>(details_)->sizeHintForColumn(column);
    int width = std::max(contents, header->sectionSizeHint(column));
    // A cap of zero means no cap (Size and Modified). A name column whose contents need 620 pixels
    // is held to 400. The Size column never drops below ten digits' width.
    if (kMostFittedWidth[column] > 0) width = std::min(width, kMostFittedWidth[column]);
    if (column == kSizeColumn) width = std::max(width, tenDigitsWidth());
    header->resizeSection(column, width);
  }
}

// The widths of the four visible columns, in column order, in the form setColumnWidths takes back.
QList<int> FileListView::columnWidths() const {
  QList<int> widths;
  for (int column = 0; column < kVisibleColumns; ++column) widths << details_->header()->sectionSize(column);
  return widths;
}

void FileListView::setColumnWidths(const QList<int>& widths) {
  // Saved widths win over fitting to contents, so the pending fit is cancelled. Extra widths are
  // ignored, and missing ones leave their columns as they are.
  fitColumnsPending_ = false;
  for (int column = 0; column < kVisibleColumns && column < widths.size(); ++column)
    details_->header()->resizeSection(column, widths[column]);
}

void FileListView::setShowHidden(bool show) {
  if (show == showHidden_) return;
  showHidden_ = show;
  showFolder(folder_);
}

void FileListView::setListStyle(ListStyle style) {
  switch (style) {
    case ListStyle::Icon:
      icons_->setViewMode(QListView::IconMode);
      icons_->setFlow(QListView::LeftToRight);
      icons_->setIconSize(QSize(32, 32));
      icons_->setGridSize(QSize(110, 76));
      icons_->setMovement(QListView::Snap);
      break;
    case ListStyle::SmallIcon:
      // Icon mode, so that the icons can be moved (and lined up again).
      icons_->setViewMode(QListView::IconMode);
      icons_->setFlow(QListView::LeftToRight);
      icons_->setIconSize(QSize(16, 16));
      icons_->setGridSize(QSize(180, 22));
      icons_->setMovement(QListView::Snap);
      break;
    case ListStyle::List:
      icons_->setViewMode(QListView::ListMode);
      icons_->setFlow(QListView::TopToBottom);
      icons_->setIconSize(QSize(16, 16));
      icons_->setGridSize(QSize());
      icons_->setMovement(QListView::Static);
      break;
    case ListStyle::Report: break;
  }
  // Set in every style. In List mode wrapping flows the rows into columns, and Adjust lays the
  // items out again whenever the view is resized.
  icons_->setWrapping(true);
  icons_->setResizeMode(QListView::Adjust);
  icons_->setItemDelegate(style == ListStyle::SmallIcon ? smallIcons_ : plainIcons_);
  QWidget* shown = style == ListStyle::Report ? static_cast<QWidget*>(details_) : icons_;
  // Read before the switch, since the view shown afterwards may be the other one. Focus moves only
  // if the old view had it.
  const bool hadFocus = currentView()->hasFocus();
  stack_->setCurrentWidget(shown);
  setFocusProxy(shown);
  if (hadFocus) shown->setFocus();
  // The views are set up on every call, but listStyleChanged is emitted only for a real change.
  const bool changed = style != style_;
  style_ = style;
  if (changed) Q_EMIT listStyleChanged(style);
}

void FileListView::lineUp() {
  if (style_ != ListStyle::Icon && style_ != ListStyle::SmallIcon) return;
  // Laying the items out again forgets where they were dragged to.
  icons_->doItemsLayout();
}

bool FileListView::needsSelection(int command) {
  return std::any_of(std::begin(kSelectionNeeds), std::end(kSelectionNeeds),
                     [command](const auto& entry) { return entry.first == command; });
}

// The commands refused while an operation runs: those that act on the selection, and Preferences.
bool FileListView::startsWork(int command) { return needsSelection(command) || command == kPreferences; }

bool FileListView::fitsSelection(int command) const {
  for (const auto& [needing, needs] : kSelectionNeeds) {
    if (needing != command) continue;
    const qsizetype files = details_->selectionModel()->selectedRows(kNameColumn).size();
    // For OneFile, two selected files fail just as none do. Commands not in the table fit any
    // selection.
    return needs == Needs::AnyFiles ? files > 0 : files == 1;
  }
  return true;
}

FileListView::SelectionSize FileListView::selectionSize() const {
  SelectionSize size;
  for (const QModelIndex& row : details_->selectionModel()->selectedRows(kNameColumn)) {
    ++size.files;
    size.bytes += model_->entry(row.row()).size;
  }
  return size;
}

std::vector<std::string> FileListView::selectedPaths() const {
  QModelIndexList rows = details_->selectionModel()->selectedRows(kNameColumn);
  // Sorted by row, so the engine gets the files in the order the list shows them, not the order
  // they were selected.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(rows.size()));
  for (const QModelIndex& row : rows) paths.push_back(model_->entry(row.row()).path);
  return paths;
}

int FileListView::selectionMarkRow() const {
  const QItemSelectionModel* selection = details_->selectionModel();
  const QModelIndex current = selection->currentIndex();
  // The current row wins when it is selected; otherwise the lowest selected row does. With rows 2
  // and 5 selected and row 7 current but unselected, the result is 2. No selection gives -1.
  if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex())) return current.row();
  const QModelIndexList rows = selection->selectedRows(kNameColumn);
  if (rows.isEmpty()) return -1;
  return std::min_element(rows.begin(), rows.end(),
                          [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); })
      ->row();
}

void FileListView::tell(const QString& text) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("Korvessan"), text, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("messageBox"));
  box.exec();
}

void FileListView::runEngineCommand(int op, const QString& noneText, const QString& tooManyText) {
  const std::vector<std::string> files = selectedPaths();
  // No selection shows noneText. A non-empty tooManyText limits the command to one file.
  if (files.empty()) return tell(noneText);
  if (!tooManyText.isEmpty() && files.size() > 1) return tell(tooManyText);
  // Any non-zero result, including callEngine's refusal value 2, leaves the listing as it is.
  if (callEngine(files, op) != 0) return;
  // The files' folder is read again: outputs appear, wiped files go. The
  // files still there stay selected, a failure's too.
  std::filesystem::path folder = std::filesystem::path(files.front()).parent_path();
  showFolder(QFile::decodeName(QByteArray::fromStdString(folder.string())));
  // Reselects by path: paths whose files are gone match no row.
  selectPaths(files);
  window()->activateWindow();
}

void FileListView::runOnFolder(const QString& folder, int op) {
  if (folder.isEmpty()) return;
  // The folder goes to the engine as a one-element list of its file-system bytes. The result is
  // not checked before the listing is read again.
  callEngine({QFile::encodeName(folder).toStdString()}, op);
  // Outputs may have appeared in the listed folder, or wiped files gone.
  reload();
  window()->activateWindow();
}

void FileListView::selectPaths(const std::vector<std::string>& paths) {
  QItemSelectionModel* selection = details_->selectionModel();
  selection->clearSelection();
  bool first = true;
  for (int row = 0; row < model_->rowCount(); ++row) {
    if (std::find(paths.begin(), paths.end(), model_->entry(row).path) == paths.end()) continue;
    const QModelIndex index = model_->index(row, kNameColumn);
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate makes the first match current without changing the selection just made.
    if (first) selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    first = false;
  }
}

int FileListView::callEngine(const std::vector<std::string>& files, int op) {
  // While the engine runs, its event pumping delivers clicks: the list (its
  // double-click, context menu and keys) and, through the signal, the
  // window's commands are disabled until it returns.
  struct Running {
    FileListView* list;
    explicit Running(FileListView* l) : list(l) {
      // The flag is set before the signal is sent, so anything the signal triggers already sees
      // the run as going on.
      list->running_ = true;
      list->setEnabled(false);
      Q_EMIT list->operationRunning(true);
    }
    ~Running() {
      list->running_ = false;
      list->setEnabled(true);
      Q_EMIT list->operationRunning(false);
      // What changed meanwhile is read once the caller has shown the run's
      // outcome.
      if (list->changedWhileRunning_) list->changeDelay_->start();
      list->changedWhileRunning_ = false;
    }
  };
  // One operation at a time: whatever asks while one runs (a drop, the
  // tree's folder commands, a command sent to a disabled widget) starts
  // nothing.
  if (running_) return 2;
  std::vector<std::string> finished;
  int result;
  {
    Running running(this);
    // The Running scope closes, enabling the list again, before runFinished is emitted below.
    result = proc_(files, op, kv::ui::refOf(window()), finished);
  }
  // runFinished is emitted only if the engine reported finished paths. They are decoded from
  // file-system bytes for the signal.
  if (!finished.empty()) {
    QStringList paths;
    for (const std::string& path : finished) paths << QFile::decodeName(QByteArray::fromStdString(path));
    Q_EMIT runFinished(op, paths);
  }
  return result;
}

bool FileListView::runCommand(int command) {
  const QString encrypting = QStringLiteral("No file selected for encrypting.");
  const QString decrypting = QStringLiteral("No file selected for decrypting.");
  const QString oneToDecrypt = QStringLiteral("You cannot select for decrypt more than one file.");
  // While a run is on, commands that start work are swallowed. Returning true marks them handled,
  // so they are not passed on; view commands still run.
  if (running_ && startsWork(command)) return true;
  switch (command) {
    case kEncryptWithPassword: runEngineCommand(EncryptWithPassword, encrypting, {}); return true;
    case kDecryptWithPassword: runEngineCommand(DecryptWithPassword, decrypting, oneToDecrypt); return true;
    case kEncryptWithUserKey: runEngineCommand(EncryptWithUserKey, encrypting, {}); return true;
    case kDecryptWithUserKey: runEngineCommand(DecryptWithUserKey, decrypting, oneToDecrypt); return true;
    case kWipe: runEngineCommand(Wipe, QStringLiteral("No file selected for wiping."), {}); return true;
    case kPreferences: callEngine(selectedPaths(), Preferences); return true;
    case kFileStatistics:
    case kStatistics: {
      // Statistics cover one file: the current row if it is selected, otherwise the first selected
      // row.
      const int row = selectionMarkRow();
      if (row < 0) {
        tell(QStringLiteral("No file selected."));
      } else if (statistics_) {
        statistics_(this, model_->entry(row).path);
      } else {
        tell(QStringLiteral("File statistics are not available."));
      }
      return true;
    }
    case kSendFiles:
    case kSend: {
      QString reason;
      // send_ reports a failure with a reason, which is shown as it was given.
      if (!send_(selectedPaths(), &reason)) tell(reason);
      return true;
    }
    case kLargeIcons: setListStyle(ListStyle::Icon); return true;
    case kSmallIcons: setListStyle(ListStyle::SmallIcon); return true;
    case kList: setListStyle(ListStyle::List); return true;
    case kDetails: setListStyle(ListStyle::Report); return true;
    case kLineUp: lineUp(); return true;
    default: return false;
  }
}

void FileListView::sortByColumn(int column) {
  // One direction for all columns: every click turns it round.
  sortBy(column, lastSortAscending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void FileListView::sortBy(int column, Qt::SortOrder order) {
  // The hidden full-path column and sections that do not exist are ignored, and the arrow is left
  // as it was.
  if (column < 0 || column >= kVisibleColumns) return;
  lastSortAscending_ = order == Qt::AscendingOrder;
  model_->sortBy(column, lastSortAscending_);
  QHeaderView* header = details_->header();
  header->setSortIndicatorShown(true);
  header->setSortIndicator(column, order);
}

int FileListView::sortColumn() const {
  const QHeaderView* header = details_->header();
  // A shown arrow is what marks a sort. -1 means none, and reload then skips re-sorting.
  return header->isSortIndicatorShown() ? header->sortIndicatorSection() : -1;
}

Qt::SortOrder FileListView::sortOrder() const { return details_->header()->sortIndicatorOrder(); }

void FileListView::openItem() {
  const int row = selectionMarkRow();
  // The marked row decides: a .kvp file there decrypts, and anything else encrypts. Either command
  // then acts on the whole selection. With nothing selected, encrypting tells the user that no
  // file was selected.
  if (row >= 0 && endsWithKvp(model_->entry(row).path)) {
    runCommand(kDecryptWithPassword);
  } else {
    runCommand(kEncryptWithPassword);
  }
}

void FileListView::showKeyboardContextMenu() {
  // At the current row, where the keyboard works; without one, at the top
  // of the rows (below the header).
  auto* view = static_cast<QAbstractItemView*>(currentView());
  // Viewport coordinates, just inside the top-left corner.
  QPoint at(5, 5);
  const QModelIndex current = view->currentIndex();
  if (current.isValid()) {
    const QModelIndex cell = current.siblingAtColumn(kNameColumn);
    view->scrollTo(cell);
    at = view->visualRect(cell).center();
  }
  showContextMenu(view->viewport()->mapToGlobal(at));
}

bool FileListView::handleKey(const QKeyEvent& key) {
  // The keypad flag is stripped, so the keypad's Enter counts as a plain Enter.
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Without a selected row, Enter is not taken and goes on to the view.
      if (modifiers != Qt::NoModifier || selectionMarkRow() < 0) return false;
      openItem();
      return true;
    case Qt::Key_F5:
      if (modifiers != Qt::NoModifier) return false;
      reload();
      return true;
    case Qt::Key_Up:
      if (modifiers != Qt::AltModifier) return false;
      showParentFolder();
      return true;
    case Qt::Key_Delete:
      if (modifiers != Qt::ShiftModifier) return false;
      runCommand(kWipe);  // asks before it wipes
      return true;
    case Qt::Key_Menu: showKeyboardContextMenu(); return true;
    case Qt::Key_F10:
      if (modifiers != Qt::ShiftModifier) return false;
      showKeyboardContextMenu();
      return true;
    default: return false;
  }
}

void FileListView::showContextMenu(const QPoint& globalPosition) {
  // A request sent to the viewport reaches it even while the list is off.
  if (running_) return;
  QMenu menu(window());
  menu.setObjectName(QStringLiteral("fileListMenu"));
  QMenu* viewMenu = menu.addMenu(QStringLiteral("View"));
  viewMenu->setObjectName(QStringLiteral("fileListViewMenu"));
  // The group is exclusive, so the style items act as radio items, with the current style checked.
  auto* styles = new QActionGroup(&menu);
  const struct {
    const char* text;
    int command;
    ListStyle style;
  } kStyles[] = {{"Lar&ge Icons", kLargeIcons, ListStyle::Icon},
                 {"S&mall Icons", kSmallIcons, ListStyle::SmallIcon},
                 {"&List", kList, ListStyle::List},
                 {"&Details", kDetails, ListStyle::Report}};
  for (const auto& item : kStyles) {
    QAction* action = viewMenu->addAction(QString::fromLatin1(item.text));
    action->setData(item.command);
    action->setCheckable(true);
    action->setChecked(item.style == style_);
    styles->addAction(action);
  }
  const struct {
    const char* text;
    int command;
  } kCommands[] = {{"Encrypt with password...", kEncryptWithPassword},
                   {"Decrypt with password...", kDecryptWithPassword},
                   {nullptr, 0},
                   {"Encrypt with user key...", kEncryptWithUserKey},
                   {"Decrypt with user key...", kDecryptWithUserKey},
                   {nullptr, 0},
                   {"Wipe", kWipe},
                   {nullptr, 0},
                   {"File statistics", kFileStatistics}};
  menu.addSeparator();
  for (const auto& item : kCommands) {
    if (item.text == nullptr) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromLatin1(item.text));
    action->setData(item.command);
    // Items are enabled by fitsSelection, so Decrypt with two files selected is greyed out.
    action->setEnabled(fitsSelection(item.command));
  }
  // Items of the submenu count too; the command runs once the menu is gone.
  int chosen = 0;
  connect(&menu, &QMenu::triggered, &menu, [&chosen](QAction* action) { chosen = action->data().toInt(); });
  menu.exec(globalPosition);
  // Zero means the menu was closed without a choice.
  if (chosen != 0) runCommand(chosen);
}

bool FileListView::eventFilter(QObject* watched, QEvent* event) {
  const bool ours = watched == details_ || watched == icons_ || watched == details_->viewport() ||
                    watched == icons_->viewport();
  if (!ours) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    auto* drag = static_cast<QDragMoveEvent*>(event);
    // The list's own rows are left to the view (icons move about).
    if (drag->source() != nullptr) return QWidget::eventFilter(watched, event);
    if (takesDrop(drag->mimeData(), drag->source())) {
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
    } else {
      drag->ignore();
    }
    // Taken or refused, a foreign drag stops here, and the view never acts on it itself.
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    if (drop->source() != nullptr) return QWidget::eventFilter(watched, event);
    // Accepted before the run: the dragging program is not kept waiting
    // behind the operation's dialogs.
    const bool taken = takesDrop(drop->mimeData(), drop->source());
    if (taken) {
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      // The drop's data belongs to the drag: the URLs are read now.
      QTimer::singleShot(0, this, [this, urls = drop->mimeData()->urls()] {
        QMimeData data;
        data.setUrls(urls);
        dropFiles(&data, nullptr);
      });
    } else {
      drop->ignore();
    }
    return true;
  }
  if (event->type() == QEvent::ContextMenu) {
    auto* request = static_cast<QContextMenuEvent*>(event);
    // Keyboard requests open at the current row; mouse requests open where the user clicked.
    if (request->reason() == QContextMenuEvent::Keyboard) {
      showKeyboardContextMenu();
    } else {
      showContextMenu(request->globalPos());
    }
    return true;
  }
  if (event->type() == QEvent::KeyPress && handleKey(*static_cast<QKeyEvent*>(event))) return true;
  return QWidget::eventFilter(watched, event);
}

}  // namespace kv::app
