// The folder tree bar driven through its real tree view over scratch folder
// trees: what it lists, when it reads, what it reports, and its menu.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/folder_tree/folder_tree_bar.h"
#include "app/folder_tree/folder_tree_model.h"
#include "tests/ui/ui_test_support.h"

namespace fs = std::filesystem;

namespace {

void makeFolders(const std::string& root, const QStringList& folders) {
  for (const QString& folder : folders) fs::create_directories(root + "/" + folder.toStdString());
}

void makeFile(const std::string& path) { std::ofstream(path) << "x"; }

QStringList childNames(const QAbstractItemModel* model, const QModelIndex& parent) {
  QStringList names;
  for (int row = 0; row < model->rowCount(parent); ++row)
    names << model->index(row, 0, parent).data().toString();
  return names;
}

}  // namespace

class FolderTreeTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<kv::test::ScratchFolder> scratch_;
  std::string root_;  // the bar's top folder
  std::unique_ptr<kv::app::FolderTreeBar> bar_;
  std::unique_ptr<QObject> watchers_;
  QTreeView* tree_ = nullptr;
  QAbstractItemModel* model_ = nullptr;

  // Builds the bar over root_ and shows it big enough for every item.
  void openBar() {
    bar_ = std::make_unique<kv::app::FolderTreeBar>(nullptr, QString::fromStdString(root_));
    bar_->resize(320, 600);
    bar_->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar_.get()));
    tree_ = bar_->findChild<QTreeView*>("104");
    QVERIFY(tree_ != nullptr);
    model_ = tree_->model();
  }

  QModelIndex top() const { return model_->index(0, 0); }

  // Runs `action` once on the visible top-level widget named `name` (a
  // popup menu or a message box, polled while it runs its own loop). A
  // watcher that never fired is dropped in cleanup(), so it cannot act on a
  // later test's windows.
  void whenShown(const QString& name, std::function<void(QWidget*)> action) {
    auto* timer = new QTimer(watchers_.get());
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, timer, [timer, name, action] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible()) {
          timer->stop();
          timer->deleteLater();
          action(widget);
          return;
        }
      }
    });
    timer->start();
  }

  // The item at `relative` below the top folder (names joined by '/'),
  // opening each folder on the way the way a person does.
  QModelIndex find(const QString& relative) {
    QModelIndex at = top();
    for (const QString& name : relative.split('/', Qt::SkipEmptyParts)) {
      tree_->expand(at);
      const int row = childNames(model_, at).indexOf(name);
      if (row < 0) return {};
      at = model_->index(row, 0, at);
    }
    return at;
  }

  void click(const QModelIndex& index) {
    tree_->scrollTo(index);
    QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, tree_->visualRect(index).center());
  }

  void rightClick(const QModelIndex& index) {
    tree_->scrollTo(index);
    const QPoint pos = tree_->visualRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, tree_->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(tree_->viewport(), &event);
  }

  QString full(const QString& relative) const { return QString::fromStdString(root_) + "/" + relative; }

 private Q_SLOTS:
  void init() {
    scratch_ = std::make_unique<kv::test::ScratchFolder>();
    watchers_ = std::make_unique<QObject>();
    root_ = scratch_->path("home");
    fs::create_directory(root_);
  }

  void cleanup() {
    watchers_.reset();
    bar_.reset();
    tree_ = nullptr;
    model_ = nullptr;
    // A folder a test locked must be open again for the clean-up.
    std::error_code ignored;
    for (auto it =
             fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, ignored);
    }
    scratch_.reset();
  }

  // The bar as the main window docks it: names, title, default size, the
  // tree's styles, and the top folder open and selected at start.
  void barStartsOnTheTopFolder() {
    makeFolders(root_, {"Documents"});
    bar_ = std::make_unique<kv::app::FolderTreeBar>(nullptr, QString::fromStdString(root_));
    QCOMPARE(bar_->objectName(), QString("103"));
    QCOMPARE(bar_->windowTitle(), QString("All Folders"));
    QCOMPARE(bar_->size(), QSize(200, 100));
    tree_ = bar_->findChild<QTreeView*>("104");
    QVERIFY(tree_ != nullptr);
    model_ = tree_->model();
    QVERIFY(tree_->isHeaderHidden());
    QVERIFY(tree_->rootIsDecorated());
    QVERIFY(tree_->itemsExpandable());
    QCOMPARE(tree_->selectionMode(), QAbstractItemView::SingleSelection);
    const QPalette palette = tree_->palette();
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::Highlight),
             palette.color(QPalette::Active, QPalette::Highlight));

    QCOMPARE(childNames(model_, {}), (QStringList{"home", "/"}));
    QCOMPARE(top().data(kv::app::FolderTreeModel::kPathRole).toString(), QString::fromStdString(root_));
    QCOMPARE(tree_->currentIndex(), top());
    QVERIFY(tree_->isExpanded(top()));
    QCOMPARE(childNames(model_, top()), QStringList{"Documents"});

    // Hiding the bar and showing it again keeps what was open and selected.
    bar_->show();
    const QModelIndex documents = find("Documents");
    tree_->setCurrentIndex(documents);
    bar_->hide();
    bar_->show();
    QCOMPARE(tree_->currentIndex(), documents);
    QVERIFY(tree_->isExpanded(top()));

    // "/" is reachable as the second top-level folder.
    const QModelIndex slash = model_->index(1, 0);
    QCOMPARE(slash.data(kv::app::FolderTreeModel::kPathRole).toString(), QString("/"));
    QVERIFY(model_->hasChildren(slash));
  }

  // Only folders (and links to folders) appear, hidden ones left out,
  // sorted without regard to case.
  void listsOnlyFoldersSortedWithoutCase() {
    makeFolders(root_, {"beta", "Alpha", "Delta", "gamma", ".hidden", "Alpha/inner"});
    makeFile(root_ + "/file.txt");
    makeFile(root_ + "/Zeta");
    fs::create_directory_symlink(root_ + "/Alpha", root_ + "/linked");
    fs::create_symlink(root_ + "/file.txt", root_ + "/to file");
    fs::create_symlink(root_ + "/nowhere", root_ + "/dangling");
    openBar();
    QCOMPARE(childNames(model_, top()), (QStringList{"Alpha", "beta", "Delta", "gamma", "linked"}));
    for (int row = 0; row < model_->rowCount(top()); ++row) {
      QVERIFY(!model_->index(row, 0, top()).data(Qt::DecorationRole).value<QIcon>().isNull());
    }
    const QModelIndex linked = find("linked");
    tree_->expand(linked);
    QCOMPARE(childNames(model_, linked), QStringList{"inner"});
  }

  // Hidden folders come and go with the bar's choice; what is expanded
  // stays expanded, and a folder whose only subfolder is hidden gets its
  // expand button with them.
  void hiddenFoldersShowOnlyWhenAskedFor() {
    makeFolders(root_, {"Alpha/.git/objects", "Alpha/src", ".config/app", "beta", "onlyhidden/.cache"});
    openBar();
    const QModelIndex alpha = find("Alpha");
    tree_->expand(alpha);
    QCOMPARE(childNames(model_, top()), (QStringList{"Alpha", "beta", "onlyhidden"}));
    QCOMPARE(childNames(model_, alpha), QStringList{"src"});
    QVERIFY(!model_->hasChildren(find("onlyhidden")));

    bar_->setShowHidden(true);
    QCOMPARE(childNames(model_, top()), (QStringList{".config", "Alpha", "beta", "onlyhidden"}));
    QVERIFY(tree_->isExpanded(find("Alpha")));
    QCOMPARE(childNames(model_, find("Alpha")), (QStringList{".git", "src"}));
    QVERIFY(model_->hasChildren(find(".config")));
    QVERIFY(model_->hasChildren(find("onlyhidden")));
    tree_->expand(find("onlyhidden"));
    QCOMPARE(childNames(model_, find("onlyhidden")), QStringList{".cache"});

    bar_->setShowHidden(false);
    QCOMPARE(childNames(model_, top()), (QStringList{"Alpha", "beta", "onlyhidden"}));
    QCOMPARE(childNames(model_, find("Alpha")), QStringList{"src"});
    QCOMPARE(childNames(model_, find("onlyhidden")), QStringList{});
  }

  // The expand button shows before a folder's children are read, only when
  // it has a shown subfolder; after reading it matches what was found.
  void expandButtonBeforeReading_data() {
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("fileCount");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("button");
    QTest::addColumn<int>("children");
    QTest::newRow("subfolder") << QStringList{"sub"} << QStringList{} << 0 << false << true << 1;
    QTest::newRow("files only") << QStringList{} << QStringList{"a.txt", "b"} << 0 << false << false << 0;
    QTest::newRow("empty") << QStringList{} << QStringList{} << 0 << false << false << 0;
    QTest::newRow("hidden subfolder only")
        << QStringList{".git"} << QStringList{} << 0 << false << false << 0;
    QTest::newRow("link to a folder") << QStringList{} << QStringList{} << 0 << true << true << 1;
    // More entries than the scan reads: the button is offered, reading
    // then finds nothing and takes it away.
    QTest::newRow("many files, no subfolder")
        << QStringList{} << QStringList{} << kv::app::FolderTreeModel::kScanLimit + 10 << false << true << 0;
  }
  void expandButtonBeforeReading() {
    QFETCH(QStringList, folders);
    QFETCH(QStringList, files);
    QFETCH(int, fileCount);
    QFETCH(bool, link);
    QFETCH(bool, button);
    QFETCH(int, children);
    const std::string folder = root_ + "/folder";
    fs::create_directory(folder);
    makeFolders(folder, folders);
    for (const QString& file : files) makeFile(folder + "/" + file.toStdString());
    for (int i = 0; i < fileCount; ++i) makeFile(folder + "/f" + std::to_string(i));
    if (link) {
      fs::create_directory(scratch_->path("elsewhere"));
      fs::create_directory_symlink(scratch_->path("elsewhere"), folder + "/link");
    }
    openBar();
    const QModelIndex index = find("folder");
    QVERIFY(index.isValid());
    QCOMPARE(model_->rowCount(index), 0);
    QCOMPARE(model_->hasChildren(index), button);
    tree_->expand(index);
    QCOMPARE(model_->rowCount(index), children);
    QCOMPARE(model_->hasChildren(index), children > 0);
  }

  // A folder's children are read once: a folder added later appears
  // neither again on the next expansion nor twice, only after F5; F5 also
  // drops what is gone and keeps what was open below.
  void childrenReadOnceUntilRefresh() {
    makeFolders(root_, {"a/b1/c", "a/b2"});
    openBar();
    const QModelIndex a = find("a");
    tree_->expand(a);
    QCOMPARE(childNames(model_, a), (QStringList{"b1", "b2"}));
    tree_->expand(model_->index(0, 0, a));
    makeFolders(root_, {"a/b0", "a/b3", "a/b1/d"});
    tree_->collapse(a);
    tree_->expand(a);
    QCOMPARE(childNames(model_, a), (QStringList{"b1", "b2"}));

    QSignalSpy selected(bar_.get(), &kv::app::FolderTreeBar::folderSelected);
    tree_->setFocus();
    tree_->setCurrentIndex(a);
    fs::remove(root_ + "/a/b2");
    QTest::keyClick(tree_, Qt::Key_F5);
    QCOMPARE(childNames(model_, a), (QStringList{"b0", "b1", "b3"}));
    const QModelIndex b1 = model_->index(1, 0, a);
    QVERIFY(tree_->isExpanded(b1));
    QCOMPARE(childNames(model_, b1), QStringList{"c"});  // b1 itself was not refreshed
    QCOMPARE(selected.count(), 2);                       // the selection, then the refresh
    QCOMPARE(selected.last().at(0).toString(), full("a"));
  }

  // Selecting a folder reports its full path, with spaces and non-ASCII
  // letters intact.
  void selectingReportsTheFullPath_data() {
    QTest::addColumn<QString>("relative");
    QTest::newRow("plain") << "plain";
    QTest::newRow("spaces") << " with  spaces ";
    QTest::newRow("non-ASCII") << "Ünïcødé ŝpäce 日本";
    QTest::newRow("nested") << "a/b c/Ωmega";
  }
  void selectingReportsTheFullPath() {
    QFETCH(QString, relative);
    makeFolders(root_, {relative});
    openBar();
    QSignalSpy selected(bar_.get(), &kv::app::FolderTreeBar::folderSelected);
    const QModelIndex index = find(relative);
    QVERIFY(index.isValid());
    click(index);
    QCOMPARE(tree_->currentIndex(), index);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.last().at(0).toString(), full(relative));
    QVERIFY(fs::is_directory(QFile::encodeName(selected.last().at(0).toString()).toStdString()));
  }

  // Arrows move the selection, which reports each folder; Right opens a
  // folder and goes into it, Left goes back out and closes it.
  void keyboardMovesTheSelection() {
    makeFolders(root_, {"a/a1", "b"});
    openBar();
    QSignalSpy selected(bar_.get(), &kv::app::FolderTreeBar::folderSelected);
    tree_->setFocus();
    const QModelIndex a = find("a");
    tree_->collapse(a);
    QTest::keyClick(tree_, Qt::Key_Down);
    QCOMPARE(tree_->currentIndex(), a);
    QTest::keyClick(tree_, Qt::Key_Right);
    QVERIFY(tree_->isExpanded(a));
    QTest::keyClick(tree_, Qt::Key_Right);
    QTest::keyClick(tree_, Qt::Key_Left);
    QTest::keyClick(tree_, Qt::Key_Left);
    QVERIFY(!tree_->isExpanded(a));
    QTest::keyClick(tree_, Qt::Key_Down);
    QStringList reported;
    for (const QList<QVariant>& signal : selected) reported << signal.at(0).toString();
    QCOMPARE(reported, (QStringList{full("a"), full("a/a1"), full("a"), full("b")}));
  }

  // A folder that cannot be read reports an empty path and lists nothing.
  void unreadableFolderListsNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("removed after listing") << "removed";
    QTest::newRow("replaced by a file") << "file";
    QTest::newRow("no permission") << "locked";
  }
  void unreadableFolderListsNothing() {
    QFETCH(QString, how);
    if (how == "locked" && ::geteuid() == 0) {
      QSKIP("running as root: permissions do not stop reading");
    }
    makeFolders(root_, {"x/y"});
    openBar();
    const QModelIndex x = find("x");
    QVERIFY(model_->hasChildren(x));  // seen with a subfolder while it could be read
    const std::string path = root_ + "/x";
    if (how == "removed") fs::remove_all(path);
    if (how == "file") {
      fs::remove_all(path);
      makeFile(path);
    }
    if (how == "locked") fs::permissions(path, fs::perms::none);
    QSignalSpy selected(bar_.get(), &kv::app::FolderTreeBar::folderSelected);
    click(x);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.last().at(0).toString(), QString());
    tree_->expand(x);
    QCOMPARE(model_->rowCount(x), 0);
    QVERIFY(!model_->hasChildren(x));
  }

  // A name that is not UTF-8 is shown and can be opened in the tree, but
  // has no path a QString can carry: selecting it reports an empty path.
  void nameNotUtf8HasNoPath() {
    const std::string odd = root_ + "/caf\xE9 menu";
    fs::create_directories(odd + "/inside");
    openBar();
    QCOMPARE(model_->rowCount(top()), 1);
    const QModelIndex index = model_->index(0, 0, top());
    QVERIFY(index.data().toString().endsWith(" menu"));
    QSignalSpy selected(bar_.get(), &kv::app::FolderTreeBar::folderSelected);
    click(index);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.last().at(0).toString(), QString());
    tree_->expand(index);
    QCOMPARE(childNames(model_, index), QStringList{"inside"});
  }

  // The context menu's "Open" hands the folder to the desktop's opener; a
  // folder that cannot be reached or an opener that fails is reported.
  void openFromTheContextMenu_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("removeFirst");
    QTest::addColumn<int>("openerResult");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("failure");
    QTest::newRow("opened") << QByteArray("Some folder") << false << 0 << true << QString();
    QTest::newRow("opener fails") << QByteArray("Some folder") << false << EIO << true
                                  << "InvokeCommand failed. hr=5";
    QTest::newRow("folder gone") << QByteArray("Some folder") << true << 0 << false
                                 << "GetUIObjectOf failed! hr=2";
    QTest::newRow("name not UTF-8") << QByteArray("caf\xE9") << false << 0 << false
                                    << "GetUIObjectOf failed! hr=54";
  }
  void openFromTheContextMenu() {
    QFETCH(QByteArray, name);
    QFETCH(bool, removeFirst);
    QFETCH(int, openerResult);
    QFETCH(bool, opened);
    QFETCH(QString, failure);
    const std::string folder = root_ + "/" + name.toStdString();
    fs::create_directory(folder);
    fs::create_directory(root_ + "/Aardvark");
    openBar();
    std::vector<QUrl> calls;
    bar_->setOpener([&calls, openerResult](const QUrl& url) {
      calls.push_back(url);
      return openerResult;
    });
    const QModelIndex index = model_->index(1, 0, top());  // after "Aardvark"
    QVERIFY(index.data().toString() != "Aardvark");
    if (removeFirst) fs::remove(folder);

    // Both watchers always run, so a menu or box that should not come is
    // closed and seen instead of waiting for ever.
    QStringList menuItems;
    bool menuShown = false;
    whenShown("folderMenu", [&menuItems, &menuShown, opened](QWidget* widget) {
      auto* menu = qobject_cast<QMenu*>(widget);
      menuShown = true;
      for (QAction* action : menu->actions()) menuItems << action->text();
      if (!opened) {
        menu->close();
        return;
      }
      menu->setActiveAction(menu->actions().first());
      QTest::keyClick(menu, Qt::Key_Return);
    });
    QString shownFailure;
    whenShown("messageBox", [&shownFailure](QWidget* widget) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      shownFailure = box->windowTitle() + "|" + box->text();
      box->accept();
    });
    rightClick(index);
    QCOMPARE(tree_->currentIndex(), index);  // the right click selects
    QCOMPARE(menuShown, opened);
    if (opened) {
      QCOMPARE(menuItems,
               (QStringList{"&Open", "", "&Encrypt with password...", "&Decrypt with password...", "",
                            "E&ncrypt with user key...", "De&crypt with user key...", "", "&Wipe"}));
      QCOMPARE(calls.size(), std::size_t{1});
      QCOMPARE(calls.front(), QUrl::fromLocalFile(QString::fromStdString(folder)));
    } else {
      QVERIFY(calls.empty());
    }
    QCOMPARE(shownFailure, failure.isEmpty() ? QString() : "Korvessan|" + failure);
  }

  // The context menu's operations go out with the folder's path and the
  // operation's code; afterwards the tree reads the folder's parent again,
  // so a folder the operation removed (a wipe) leaves the tree.
  void operationsFromTheContextMenu_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("op");
    QTest::newRow("encrypt") << "&Encrypt with password..." << 0;
    QTest::newRow("decrypt") << "&Decrypt with password..." << 1;
    QTest::newRow("encrypt with a user key") << "E&ncrypt with user key..." << 2;
    QTest::newRow("decrypt with a user key") << "De&crypt with user key..." << 3;
    QTest::newRow("wipe") << "&Wipe" << 4;
  }
  void operationsFromTheContextMenu() {
    QFETCH(QString, item);
    QFETCH(int, op);
    const std::string folder = root_ + "/Papers";
    fs::create_directory(folder);
    fs::create_directory(root_ + "/Zebra");
    openBar();
    std::vector<std::pair<QString, int>> asked;
    connect(bar_.get(), &kv::app::FolderTreeBar::folderOperation, bar_.get(),
            [&asked](const QString& path, int code) {
              asked.emplace_back(path, code);
              fs::remove_all(QFile::encodeName(path).toStdString());
            });
    const QModelIndex index = model_->index(0, 0, top());
    QCOMPARE(index.data().toString(), QString("Papers"));
    whenShown("folderMenu", [item](QWidget* widget) {
      auto* menu = qobject_cast<QMenu*>(widget);
      for (QAction* action : menu->actions()) {
        if (action->text() == item) menu->setActiveAction(action);
      }
      QTest::keyClick(menu, Qt::Key_Return);
    });
    rightClick(index);
    QCOMPARE(asked.size(), std::size_t{1});
    QCOMPARE(asked.front().first, QString::fromStdString(folder));
    QCOMPARE(asked.front().second, op);
    QCOMPARE(childNames(model_, top()), QStringList{"Zebra"});
  }

  // Expanded folders follow what others do in them: a subfolder made,
  // renamed or removed shows within a second; a collapsed folder is left
  // alone until it is opened again.
  void expandedFoldersFollowTheDisk() {
    makeFolders(root_, {"Apple", "Pear/Seed"});
    openBar();
    tree_->expand(find("Pear"));
    makeFolders(root_, {"Banana", "Pear/Stem"});
    QTRY_COMPARE_WITH_TIMEOUT(childNames(model_, top()), (QStringList{"Apple", "Banana", "Pear"}), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(childNames(model_, find("Pear")), (QStringList{"Seed", "Stem"}), 2000);
    fs::rename(root_ + "/Apple", root_ + "/Cherry");
    fs::remove(root_ + "/Pear/Seed");
    QTRY_COMPARE_WITH_TIMEOUT(childNames(model_, top()), (QStringList{"Banana", "Cherry", "Pear"}), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(childNames(model_, find("Pear")), QStringList{"Stem"}, 2000);
    // A file is no folder: the tree stays as it is.
    makeFile(root_ + "/notes.txt");
    QTest::qWait(400);
    QCOMPARE(childNames(model_, top()), (QStringList{"Banana", "Cherry", "Pear"}));
    // While the bar is disabled (an operation runs) nothing is read; what
    // changed is read when it is enabled again.
    bar_->setEnabled(false);
    makeFolders(root_, {"Date"});
    QTest::qWait(500);
    QCOMPARE(childNames(model_, top()), (QStringList{"Banana", "Cherry", "Pear"}));
    bar_->setEnabled(true);
    QTRY_COMPARE_WITH_TIMEOUT(childNames(model_, top()), (QStringList{"Banana", "Cherry", "Date", "Pear"}),
                              2000);
  }

  // selectFolder: the folder selected and the folders down to it expanded,
  // without a word to the list; a folder the tree does not show leaves
  // nothing selected.
  void selectFolderFindsItsItem() {
    makeFolders(root_, {"a/b/c", "a/d", ".hidden/e"});
    openBar();
    QSignalSpy selected(bar_.get(), &kv::app::FolderTreeBar::folderSelected);
    const struct {
      QString path;
      QString selected;  // empty: nothing
    } cases[] = {
        {full("a/b/c"), full("a/b/c")},
        {full("a/d/"), full("a/d")},
        {QString::fromStdString(root_), QString::fromStdString(root_)},
        {full(".hidden/e"), ""},
        {full("a/b"), full("a/b")},
        {full("missing"), ""},
        // Outside the home folder: under "/".
        {QString::fromStdString(scratch_->dir()), QString::fromStdString(scratch_->dir())},
    };
    for (const auto& c : cases) {
      bar_->selectFolder(c.path);
      QCOMPARE(bar_->selectedFolder(), c.selected);
      if (c.selected.isEmpty()) continue;
      const QModelIndex current = tree_->currentIndex();
      QCOMPARE(current.data(kv::app::FolderTreeModel::kPathRole).toString(), c.selected);
      for (QModelIndex up = current.parent(); up.isValid(); up = up.parent()) QVERIFY(tree_->isExpanded(up));
    }
    QCOMPARE(selected.size(), 0);
    // A click still tells the list.
    click(find("a"));
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0][0].toString(), full("a"));
  }
};

int main(int argc, char** argv) {
  // Qt wants a private runtime folder; the tests get their own.
  char runtime[] = "/tmp/kvtree-runtime-XXXXXX";
  if (::mkdtemp(runtime) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  int result = 0;
  {
    QApplication app(argc, argv);
    FolderTreeTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  std::error_code ignored;
  fs::remove_all(runtime, ignored);
  return result;
}

#include "folder_tree_test.moc"
