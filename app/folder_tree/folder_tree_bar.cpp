/*
 * Shows a tree of folders in a dock bar and turns what the user does on it into signals for the
 * rest of the window. The constructor builds a FolderTreeModel with the root folder, plus "/" when
 * the root differs, and shows it in a tree view that draws dotted branch lines and passes its
 * context menu and F5 to the bar. Expanding a folder reads its children and starts watching it;
 * collapsing stops the watch. Change notices are collected in changed_ and read back in one batch
 * when a single-shot timer fires, later if the bar is disabled. A selection emits folderSelected
 * unless selectFolder has set following_, and the context menu emits folderOperation or hands the
 * folder to opener_.
 */
#include "app/folder_tree/folder_tree_bar.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/folder_tree/folder_tree_model.h"
#include "engine/job/operation_code.h"

namespace kv::app {

namespace {

// A tree with expand buttons and dotted connecting lines (also at the root),
// whose context menu and F5 go to the bar.
class FolderTreeView : public QTreeView {
 public:
  // Gets the point in viewport coordinates, since showFolderMenu maps it to the screen through the
  // viewport.
  std::function<void(const QPoint&)> onMenu;
  std::function<void()> onRefresh;

  QSize sizeHint() const override { return {200, 100}; }

 protected:
  // Draws every branch line itself. Example: indent 20 and rect.right() 59 give column 40 and midX
  // 50. The vertical stroke runs to the row's bottom while a next sibling follows, otherwise it
  // stops at the middle to form a corner. The horizontal stroke reaches x 58. Zero indentation and
  // right-to-left layouts use the default drawing.
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override {
    const int indent = indentation();
    if (indent <= 0 || isRightToLeft()) {
      QTreeView::drawBranches(painter, rect, index);
      return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
    const int midY = rect.top() + rect.height() / 2;
    int column = rect.right() + 1 - indent;  // the item's own column; its ancestors' lie to the left
    const int midX = column + indent / 2;
    // The very first top-level row has nothing above it, so its vertical stroke starts at the
    // middle rather than the top.
    const bool firstOfAll = !index.parent().isValid() && index.row() == 0;
    const bool hasNext = index.sibling(index.row() + 1, 0).isValid();
    painter->drawLine(midX, firstOfAll ? midY : rect.top(), midX, hasNext ? rect.bottom() : midY);
    painter->drawLine(midX, midY, column + indent - 2, midY);
    // Each ancestor lies one indent further left and gets a full-height stroke only when a sibling
    // follows it, which continues that ancestor's line past this row.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
      column -= indent;
      if (up.sibling(up.row() + 1, 0).isValid()) {
        const int x = column + indent / 2;
        painter->drawLine(x, rect.top(), x, rect.bottom());
      }
    }
    // An 8×8 box centred on the branch: the minus stroke is always drawn, and the vertical stroke
    // that makes it a plus only while the folder is collapsed.
    if (model()->hasChildren(index)) {
      const QRect box(midX - 4, midY - 4, 8, 8);
      painter->setPen(QPen(palette().color(QPalette::Dark), 1));
      painter->setBrush(palette().color(QPalette::Base));
      painter->drawRect(box);
      painter->setPen(QPen(palette().color(QPalette::Text), 1));
      painter->drawLine(box.left() + 2, midY, box.right() - 2, midY);
      if (!isExpanded(index)) painter->drawLine(midX, box.top() + 2, midX, box.bottom() - 2);
    }
    painter->restore();
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    QPoint pos = event->pos();
    // A menu opened from the keyboard is placed at the centre of the current item; with no visible
    // current item no menu opens.
    if (event->reason() == QContextMenuEvent::Keyboard) {
      const QRect item = visualRect(currentIndex());
      if (!item.isValid()) return;
      pos = item.center();
    }
    event->accept();
    if (onMenu) onMenu(pos);
  }

  void keyPressEvent(QKeyEvent* event) override {
    // Only a bare F5 is taken; F5 with a modifier and every other key keep the tree's default
    // handling.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
      if (onRefresh) onRefresh();
      event->accept();
      return;
    }
    QTreeView::keyPressEvent(event);
  }
};

// The application's style, except that a selected row is marked from its
// icon on, so the connecting lines to its left stay visible.
class FolderTreeStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // Zero here keeps the highlight off the branch area, so only the icon and text are marked.
    if (hint == QStyle::SH_ItemView_ShowDecorationSelected) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

int openWithDesktop(const QUrl& folder) {
  if (QDesktopServices::openUrl(folder)) return 0;
  // Reports ENOENT when no xdg-open is found on the search path, otherwise EIO, so a failure never
  // returns 0.
  return QStandardPaths::findExecutable("xdg-open").isEmpty() ? ENOENT : EIO;
}

// 0 when `bytes` names a folder that can be listed, otherwise the reason.
int folderError(const std::string& bytes) {
  DIR* handle = ::opendir(bytes.c_str());
  // A failing opendir that leaves errno at 0 still yields a non-zero reason (EIO).
  if (handle == nullptr) return errno != 0 ? errno : EIO;
  ::closedir(handle);
  return 0;
}

QString reasonText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// How long after a change a watched folder is read again: the changes that
// come meanwhile are read with it.
constexpr int kChangeDelayMs = 200;

}  // namespace

FolderTreeBar::FolderTreeBar(QWidget* parent, const QString& rootPath)
    : QDockWidget(parent), opener_(openWithDesktop) {
  setObjectName("103");
  setWindowTitle("All Folders");

  // An empty rootPath falls back to the home folder; the path is made absolute and cleaned so it
  // compares equal to "/".
  const QString root = QDir::cleanPath(QDir(rootPath.isEmpty() ? QDir::homePath() : rootPath).absolutePath());
  // The model takes paths as local 8-bit bytes, so the QString is encoded first.
  std::vector<std::string> topLevel{QFile::encodeName(root).toStdString()};
  // When the root is "/" itself, the second top-level item is left out so the same tree does not
  // appear twice.
  if (root != "/") topLevel.push_back("/");
  model_ = new FolderTreeModel(topLevel, this);

  auto* view = new FolderTreeView;
  tree_ = view;
  view->setObjectName("104");
  view->setAccessibleName(QStringLiteral("Folders"));
  view->setHeaderHidden(true);
  view->setRootIsDecorated(true);
  view->setUniformRowHeights(true);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectItems);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setAnimated(false);
  auto* style = new FolderTreeStyle;
  // Parenting the style to the view deletes it together with the view.
  style->setParent(view);
  view->setStyle(style);
  // The selected folder stays marked as strongly when the tree loses focus.
  QPalette palette = view->palette();
  for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  }
  view->setPalette(palette);
  view->setModel(model_);
  view->onMenu = [this](const QPoint& pos) { showFolderMenu(pos); };
  view->onRefresh = [this] { refreshCurrent(); };
  watcher_ = new QFileSystemWatcher(this);
  changeDelay_ = new QTimer(this);
  changeDelay_->setSingleShot(true);
  changeDelay_->setInterval(kChangeDelayMs);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
    changed_.insert(path);
    // Not restarted by each change: a folder that keeps changing is still
    // read every so often.
    if (!changeDelay_->isActive()) changeDelay_->start();
  });
  connect(changeDelay_, &QTimer::timeout, this, &FolderTreeBar::rereadChanged);
  // The model is the context object, so this connection is cut when the model is deleted.
  connect(view, &QTreeView::expanded, model_, [this](const QModelIndex& index) {
    model_->fetchMore(index);
    // A folder that cannot be watched (too many watches) is still shown;
    // F5 reads it again.
    if (const QString path = model_->pathOf(index); !path.isEmpty()) watcher_->addPath(path);
  });
  connect(view, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    if (const QString path = model_->pathOf(index); !path.isEmpty()) watcher_->removePath(path);
  });
  connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected) {
            // Only the first newly selected index is used, matching single selection; a change
            // that selects nothing emits nothing.
            if (!selected.indexes().isEmpty()) onFolderSelected(selected.indexes().first());
          });
  setWidget(view);
  resize(200, 100);

  // Start with the first top-level folder open and selected.
  const QModelIndex first = model_->index(0, 0);
  model_->fetchMore(first);
  view->expand(first);
  view->setCurrentIndex(first);
  view->scrollToTop();
}

FolderTreeBar::~FolderTreeBar() {
  // The model and the view go before this object does: nothing they report
  // while being deleted may reach the bar.
  QObject::disconnect(tree_->selectionModel(), nullptr, this, nullptr);
  QObject::disconnect(tree_, nullptr, model_, nullptr);
  QObject::disconnect(tree_, nullptr, this, nullptr);
}

// While disabled, changed_ keeps its paths and changeEvent restarts the timer once the bar is
// enabled again.
void FolderTreeBar::rereadChanged() {
  if (!isEnabled()) return;  // changeEvent starts again
  // Emptying changed_ before refreshing lets notices that arrive during the refresh start a new
  // batch.
  const QSet<QString> changed = std::exchange(changed_, {});
  for (const QString& path : changed) {
    // Only folders whose contents were already read are refreshed; a changed path the model never
    // read is skipped.
    const QModelIndex folder = model_->findReadFolder(QFile::encodeName(path).toStdString());
    if (folder.isValid()) model_->refresh(folder);
  }
}

void FolderTreeBar::changeEvent(QEvent* event) {
  // Restarts the delay only on becoming enabled with changes still waiting, which finishes a batch
  // that rereadChanged deferred.
  if (event->type() == QEvent::EnabledChange && isEnabled() && !changed_.isEmpty()) changeDelay_->start();
  QDockWidget::changeEvent(event);
}

QString FolderTreeBar::selectedFolder() const {
  const QModelIndexList selected = tree_->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? QString() : model_->pathOf(selected.first());
}

void FolderTreeBar::selectFolder(const QString& path) {
  // An empty list (a folder chosen here that cannot be read) keeps the
  // tree's choice.
  if (path.isEmpty()) return;
  const QString clean = QDir::cleanPath(path);
  // Reselecting the folder already selected would change nothing, so it returns before expanding
  // or scrolling.
  if (selectedFolder() == clean) return;
  const QModelIndex folder = model_->findFolder(QFile::encodeName(clean).toStdString());
  // following_ stays set only while the selection changes, so onFolderSelected reads the folder
  // but emits nothing.
  following_ = true;
  if (folder.isValid()) {
    for (QModelIndex up = folder.parent(); up.isValid(); up = up.parent()) tree_->expand(up);
    tree_->setCurrentIndex(folder);
    tree_->scrollTo(folder);
  } else {
    tree_->selectionModel()->clear();
  }
  following_ = false;
}

void FolderTreeBar::setOpener(Opener opener) {
  // A null opener puts the desktop opener back instead of leaving opener_ empty.
  opener_ = opener ? std::move(opener) : Opener(openWithDesktop);
}

void FolderTreeBar::onFolderSelected(const QModelIndex& current) {
  if (!current.isValid()) return;
  // Children are read before the following_ check, so a folder that selectFolder picks still gets
  // its expand state.
  model_->fetchMore(current);
  if (following_) return;
  QString path = model_->pathOf(current);
  // A folder with a path that opendir refuses is reported as an empty path, which lets the list
  // show nothing.
  if (!path.isEmpty() && folderError(model_->bytesOf(current)) != 0) path.clear();
  Q_EMIT folderSelected(path);
}

void FolderTreeBar::setShowHidden(bool show) { model_->setShowHidden(show); }

void FolderTreeBar::refreshCurrent() {
  const QModelIndex current = tree_->currentIndex();
  if (!current.isValid()) return;
  model_->refresh(current);
  // Re-emitting the selection makes the file list read the folder again as well.
  onFolderSelected(current);
}

void FolderTreeBar::showFailure(const QString& text, const QString& detail) {
  QMessageBox box(QMessageBox::Warning, "Korvessan", text, QMessageBox::Ok, this);
  box.setObjectName("messageBox");
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(detail);
  box.exec();
}

void FolderTreeBar::showFolderMenu(const QPoint& viewportPos) {
  const QModelIndex index = tree_->indexAt(viewportPos);
  if (!index.isValid()) return;
  // Making the row current first sends its folderSelected before the menu opens.
  tree_->setCurrentIndex(index);

  const QString path = model_->pathOf(index);
  const QString name = model_->data(index, Qt::DisplayRole).toString();
  // A row without a file-system path gets EILSEQ, so it shows the failure box instead of a menu;
  // the error number is printed in hexadecimal.
  const int error = path.isEmpty() ? EILSEQ : folderError(model_->bytesOf(index));
  if (error != 0) {
    showFailure(QString::asprintf("GetUIObjectOf failed! hr=%lx", static_cast<unsigned long>(error)),
                QString("%1: %2").arg(path.isEmpty() ? name : path, reasonText(error)));
    return;
  }

  QMenu menu(tree_);
  menu.setObjectName("folderMenu");
  QAction* open = menu.addAction("&Open");
  open->setObjectName("openAction");
  menu.setDefaultAction(open);
  // The operations of the window's File menu, on every file under the folder.
  const struct {
    const char* text;
    int op;
  } operations[] = {{"&Encrypt with password...", EncryptWithPassword},
                    {"&Decrypt with password...", DecryptWithPassword},
                    {"E&ncrypt with user key...", EncryptWithUserKey},
                    {"De&crypt with user key...", DecryptWithUserKey},
                    {"&Wipe", Wipe}};
  std::vector<std::pair<QAction*, int>> operationActions;
  for (const auto& operation : operations) {
    // Adds separators before the first encrypting entry of each kind and before Wipe, which also
    // sets Open apart from the rest.
    if (operation.op == EncryptWithPassword || operation.op == EncryptWithUserKey || operation.op == Wipe)
      menu.addSeparator();
    operationActions.emplace_back(menu.addAction(operation.text), operation.op);
  }
  // Blocks until the menu closes; a dismissed menu returns null and matches no action.
  QAction* chosen = menu.exec(tree_->viewport()->mapToGlobal(viewportPos));
  for (const auto& [action, op] : operationActions) {
    if (chosen != action) continue;
    // Persistent indexes survive the model changes made by the operation; one whose folder is gone
    // becomes invalid and is not refreshed.
    const QPersistentModelIndex folder(index), above(index.parent());
    Q_EMIT folderOperation(path, op);
    // A wipe removes the folders it emptied, the chosen one too.
    if (above.isValid()) model_->refresh(above);
    if (folder.isValid()) model_->refresh(folder);
    return;
  }
  if (chosen != open) return;

  // The opener's error number is turned into text with strerror for the failure box.
  const int failed = opener_(QUrl::fromLocalFile(path));
  if (failed != 0) {
    showFailure(
        QString::asprintf("InvokeCommand failed. hr=%lx", static_cast<unsigned long>(failed)),
        QString("The desktop's opener (xdg-open) could not open %1: %2").arg(path, reasonText(failed)));
  }
}

}  // namespace kv::app
