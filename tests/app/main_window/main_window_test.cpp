// The program's main window through real widgets on the offscreen platform:
// menus, toolbar, status bar, view modes, the tree bar's toggle, the splash
// window and a file named on the command line.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/command_ids.h"
#include "app/file_list/file_list_view.h"
#include "app/folder_tree/folder_tree_bar.h"
#include "app/main_window/main_window.h"
#include "app/main_window/menu_registration.h"
#include "app/main_window/path_bar.h"
#include "app/main_window/splash_window.h"
#include "app/main_window/start_up.h"
#include "app/main_window/window_state.h"
#include "engine/job/operation_code.h"
#include "platform/registry.h"
#include "support/child_process.h"
#include "tests/ui/ui_test_support.h"
#include "ui/proc.h"

using kv::app::MainWindow;
using kv::test::whenModalShown;
using kv::test::writeWhole;
namespace command = kv::app::command;

namespace {

// The private session bus the tests run on (started by main); empty when
// it could not be started.
QString privateBusAddress;

const QString kNotificationService = "org.freedesktop.Notifications";
const QString kNotificationPath = "/org/freedesktop/Notifications";

// A stand-in for the desktop's notification service on the private bus,
// over a connection of its own (as another program's would be): records
// each notice and can press a notice's action.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Notice {
    QString summary, body;
    QStringList actions;
  };
  std::vector<Notice> notices;

  FakeNotifications() : bus_(QDBusConnection::connectToBus(privateBusAddress, "fakeNotifications")) {
    registered_ = bus_.registerObject(kNotificationPath, this, QDBusConnection::ExportAllSlots) &&
                  bus_.registerService(kNotificationService);
  }
  ~FakeNotifications() override {
    bus_.unregisterService(kNotificationService);
    bus_.unregisterObject(kNotificationPath);
    QDBusConnection::disconnectFromBus("fakeNotifications");
  }
  bool registered() const { return registered_; }
  // As if the person chose `action` in notice `id` (from 1).
  void invoke(uint id, const QString& action) {
    QDBusMessage signal =
        QDBusMessage::createSignal(kNotificationPath, kNotificationService, "ActionInvoked");
    signal << id << action;
    bus_.send(signal);
  }

 public Q_SLOTS:
  uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap&, int) {
    notices.push_back({summary, body, actions});
    return static_cast<uint>(notices.size());
  }
  QStringList GetCapabilities() { return {"actions", "body"}; }

 private:
  QDBusConnection bus_;
  bool registered_ = false;
};

// Drops `data` on `target` as another program's drag would; whether the
// drop was taken.
bool dropOn(QWidget* target, QMimeData* data) {
  const QPoint at(target->width() / 2, target->height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return enter.isAccepted() && drop.isAccepted();
}

// A menu's items as "text=id", separators as "-", submenus as "text>".
QStringList itemsOf(const QMenu* menu) {
  QStringList items;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      items << "-";
    } else if (action->menu() != nullptr) {
      items << action->text() + ">";
    } else {
      items << QString("%1=%2").arg(action->text()).arg(action->data().toInt());
    }
  }
  return items;
}

// Sets environment variables for one scope and puts the old values back.
class EnvironmentOverride {
 public:
  explicit EnvironmentOverride(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
      const char* old = ::getenv(name.c_str());
      saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~EnvironmentOverride() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Answers every message box shown while it lives with OK, noting its text.
class MessageBoxes {
 public:
  MessageBoxes() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr || box->objectName() != "messageBox" || !box->isVisible()) continue;
        texts << box->text();
        box->button(QMessageBox::Ok)->click();
      }
    });
    timer_.start(10);
  }
  QStringList texts;

 private:
  QTimer timer_;
};

// The registration tool of the build tree this test lies in (with the shell
// host it needs beside it); empty when it is not built.
QString builtRegistrationTool() {
  QDir dir(QCoreApplication::applicationDirPath());
  do {
    const QString tool = dir.filePath("shell/korvessan-register");
    if (QFileInfo(tool).isExecutable() && QFileInfo(dir.filePath("shell/korvessan-shell")).isExecutable())
      return tool;
  } while (dir.cdUp());
  return {};
}

// The names the file list shows.
QStringList listedNames(const MainWindow& window) {
  const QAbstractItemModel* model = window.fileList()->findChild<QTreeView*>("fileListDetails")->model();
  QStringList names;
  for (int row = 0; row < model->rowCount(); ++row) names << model->index(row, 0).data().toString();
  return names;
}

// The names of the folder tree's first top-level folder's subfolders.
QStringList treeNames(const MainWindow& window) {
  auto* tree = window.folderTree()->findChild<QTreeView*>("104");
  const QModelIndex top = tree->model()->index(0, 0);
  tree->expand(top);
  QStringList names;
  for (int row = 0; row < tree->model()->rowCount(top); ++row)
    names << tree->model()->index(row, 0, top).data().toString();
  return names;
}

// Points XDG_CONFIG_HOME somewhere else while it lives.
class ConfigHome {
 public:
  explicit ConfigHome(const std::string& path) {
    if (const char* old = ::getenv("XDG_CONFIG_HOME")) saved_ = old;
    ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
  }
  ~ConfigHome() {
    if (saved_) {
      ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }

 private:
  std::optional<std::string> saved_;
};

QTreeView* detailsOf(const MainWindow& window) {
  return window.fileList()->findChild<QTreeView*>("fileListDetails");
}

// Selects the named files of the list, as Ctrl-clicks would.
void selectFiles(const MainWindow& window, const QStringList& names) {
  QTreeView* details = detailsOf(window);
  details->selectionModel()->clearSelection();
  for (const QString& name : names) {
    const int row = static_cast<int>(listedNames(window).indexOf(name));
    QVERIFY2(row >= 0, qPrintable(name));
    details->selectionModel()->setCurrentIndex(details->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

// Every action of the window (menus and toolbar) for `command`.
QList<QAction*> actionsOf(const MainWindow& window, int command) {
  QList<QAction*> found;
  for (QAction* action : window.findChildren<QAction*>(Qt::FindDirectChildrenOnly))
    if (action->data().toInt() == command && !action->isSeparator()) found << action;
  return found;
}

// What a window shows of the state the file keeps.
struct ShownState {
  QPoint position;
  QSize size;
  int treeWidth = 0;
  bool treeVisible = false;
  kv::app::ListStyle style = kv::app::ListStyle::Report;
  int sortColumn = -1;
  Qt::SortOrder sortOrder = Qt::AscendingOrder;
  QList<int> columnWidths;
  QString folder;
  bool operator==(const ShownState&) const = default;
};

ShownState shownState(const MainWindow& window) {
  ShownState state;
  state.position = window.pos();
  state.size = window.size();
  state.treeVisible = !window.folderTree()->isHidden();
  // A hidden bar's width tells nothing; it is checked once shown again.
  state.treeWidth = state.treeVisible ? window.folderTree()->width() : 0;
  state.style = window.fileList()->listStyle();
  state.sortColumn = window.fileList()->sortColumn();
  if (state.sortColumn >= 0) state.sortOrder = window.fileList()->sortOrder();
  state.columnWidths = window.fileList()->columnWidths();
  state.folder = window.fileList()->folder();
  return state;
}

char* describe(const ShownState& s) {
  return QTest::toString(QString("pos %1,%2 size %3x%4 tree %5 %6 style %7 sort %8/%9 widths %10 folder %11")
                             .arg(s.position.x())
                             .arg(s.position.y())
                             .arg(s.size.width())
                             .arg(s.size.height())
                             .arg(s.treeWidth)
                             .arg(s.treeVisible)
                             .arg(int(s.style))
                             .arg(s.sortColumn)
                             .arg(int(s.sortOrder))
                             .arg([&] {
                               QStringList widths;
                               for (int w : s.columnWidths) widths << QString::number(w);
                               return widths.join(',');
                             }())
                             .arg(s.folder));
}

// A window shown and ready for keys.
bool showActive(MainWindow& window) {
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

const QMenu* menuTitled(const MainWindow& window, const QString& title) {
  for (QAction* action : window.menuBar()->actions()) {
    if (action->text() == title) return action->menu();
  }
  return nullptr;
}

// Starts the program as `korvessan ARGUMENT` would and returns its status
// and what it printed on standard output (its first 511 bytes).
std::pair<int, std::string> startCapturingOutput(const std::string& argumentText) {
  std::string program = "korvessan", argument = argumentText;
  char* argv[] = {program.data(), argument.data(), nullptr};
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  FILE* captured = std::tmpfile();
  ::dup2(::fileno(captured), STDOUT_FILENO);
  const int status = kv::app::startProgram(2, argv);
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::rewind(captured);
  char text[512] = {};
  const size_t got = std::fread(text, 1, sizeof text - 1, captured);
  std::fclose(captured);
  return {status, std::string(text, got)};
}

}  // namespace

// ShownState in failure messages.
namespace QTest {
template <>
char* toString(const ShownState& state) {
  return describe(state);
}
}  // namespace QTest

class MainWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void menusHoldTheirItemsInOrder() {
    kv::test::ScratchFolder dir;
    MainWindow window(QString::fromStdString(dir.dir()));
    QStringList titles;
    for (QAction* action : window.menuBar()->actions()) titles << action->text();
    QCOMPARE(titles, QStringList({"&File", "&Options", "&View", "&Help"}));
    const std::vector<std::pair<QString, QStringList>> menus = {
        {"&File",
         {"&Encrypt with password...=32790", "&Decrypt with password...=32789", "-",
          "E&ncrypt with user key...=32784", "De&crypt with user key...=32785", "-", "&Wipe=32788", "-",
          "&Send file(s)...=32778", "-", "E&xit=57665"}},
        {"&Options", {"&Preferences...=32771", "-", "&File statistics=32795", "File manager &menus=32797"}},
        {"&View",
         {"E&xplorer Bar>", "&Toolbar=59392", "&Status Bar=59393", "-", "&Large icons=59409",
          "S&mall icons=59408", "L&ist=59410", "&Details=59411", "-", "Show &hidden files=32820"}},
        {"&Help", {"Help topics=57667", "-", "&About Ardentview...=57664"}},
    };
    for (const auto& [title, items] : menus) {
      const QMenu* menu = menuTitled(window, title);
      QVERIFY2(menu != nullptr, qPrintable(title));
      QCOMPARE(itemsOf(menu), items);
    }
    const QMenu* explorerBar = menuTitled(window, "&View")->actions().first()->menu();
    QCOMPARE(itemsOf(explorerBar), QStringList({"&All Folders=103"}));
  }

  // Names starting with a dot are listed, in the file list and in the
  // folder tree, only while View > Show hidden files is checked; the choice
  // is kept for the next window.
  void hiddenFilesShowOnlyWhenCheckedAndTheChoiceIsKept() {
    kv::test::ScratchFolder dir;
    const ConfigHome config(dir.path("config"));
    const std::string home = dir.path("home");
    std::filesystem::create_directories(home + "/.cache");
    std::filesystem::create_directories(home + "/Documents");
    writeWhole(home + "/.profile", "x");
    writeWhole(home + "/notes.txt", "x");
    const QString root = QString::fromStdString(home);
    {
      MainWindow window(root);
      QAction* item = window.action(command::kShowHiddenFiles);
      QVERIFY(item != nullptr && item->isCheckable());
      QVERIFY(!item->isChecked());
      QCOMPARE(listedNames(window), QStringList{"notes.txt"});
      QCOMPARE(treeNames(window), QStringList{"Documents"});
      item->trigger();
      QVERIFY(item->isChecked());
      QCOMPARE(listedNames(window), (QStringList{".profile", "notes.txt"}));
      QCOMPARE(treeNames(window), (QStringList{".cache", "Documents"}));
    }
    QCOMPARE(QString::fromStdString(kv::test::readWhole(dir.path("config/korvessan/window.state"))),
             QString("showHidden=1\n"));
    {
      MainWindow window(root);
      QVERIFY(window.action(command::kShowHiddenFiles)->isChecked());
      QCOMPARE(listedNames(window), (QStringList{".profile", "notes.txt"}));
      QCOMPARE(treeNames(window), (QStringList{".cache", "Documents"}));
      window.runCommand(command::kShowHiddenFiles);
      QVERIFY(!window.action(command::kShowHiddenFiles)->isChecked());
      QCOMPARE(listedNames(window), QStringList{"notes.txt"});
    }
    MainWindow window(root);
    QVERIFY(!window.action(command::kShowHiddenFiles)->isChecked());
    QCOMPARE(listedNames(window), QStringList{"notes.txt"});
    QCOMPARE(treeNames(window), QStringList{"Documents"});
  }

  void toolbarButtonsCarryTextsIconsAndPrompts() {
    kv::test::ScratchFolder dir;
    MainWindow window(QString::fromStdString(dir.dir()));
    struct Button {
      int command;
      QString text, tooltip;
    };
    const std::vector<Button> expected = {
        {command::kEncryptWithPassword, "  Encrypt  ", "Encrypt"},
        {command::kDecryptWithPassword, "  Decrypt  ", "Decrypt"},
        {command::kWipe, "   Wipe    ", "Wipe"},
        {command::kStatistics, "Statistics ", ""},
        {command::kPreferences, "Preferences", ""},
        {command::kSend, "   Send    ", ""},
    };
    const QList<QAction*> buttons = window.toolBar()->actions();
    QCOMPARE(buttons.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      QAction* button = buttons[static_cast<qsizetype>(i)];
      QCOMPARE(button->data().toInt(), expected[i].command);
      QCOMPARE(button->text(), expected[i].text);
      if (expected[i].tooltip.isEmpty()) {
        QVERIFY(button->statusTip().isEmpty());
      } else {
        QCOMPARE(button->toolTip(), expected[i].tooltip);
      }
      const QImage normal = button->icon().pixmap(32, 32, QIcon::Normal).toImage();
      const QImage hot = button->icon().pixmap(32, 32, QIcon::Active).toImage();
      QVERIFY(!normal.isNull());
      QVERIFY(normal != hot);
    }
    QCOMPARE(window.toolBar()->iconSize(), QSize(32, 32));
  }

  void statusBarShowsPromptsThenReady() {
    kv::test::ScratchFolder dir;
    MainWindow window(QString::fromStdString(dir.dir()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.statusBar()->currentMessage(), QString("Ready"));
    const std::vector<std::pair<int, QString>> prompts = {
        {command::kEncryptWithPassword, "Encrypt selected file(s)"},
        {command::kDecryptWithUserKey, "Decrypt files encrypted with user defined key."},
        {command::kWipe, "Security delete selected file"},
        {command::kSendFiles, "Send document electronicaly"},
        {command::kFileStatistics, "Shows file statistics."},
        {command::kAllFolders, "Show or hide FileViewBar"},
    };
    for (const auto& [id, prompt] : prompts) {
      window.action(id)->showStatusText(&window);
      QCOMPARE(window.statusBar()->currentMessage(), prompt);
    }
    window.statusBar()->clearMessage();
    QCOMPARE(window.statusBar()->currentMessage(), QString("Ready"));
  }

  void viewModesCheckOneAndLineUpOnlyForIcons() {
    kv::test::ScratchFolder dir;
    MainWindow window(QString::fromStdString(dir.dir()));
    const auto checkedMode = [&window] {
      for (int id : {command::kLargeIcons, command::kSmallIcons, command::kList, command::kDetails}) {
        if (window.action(id)->isChecked()) return id;
      }
      return 0;
    };
    QCOMPARE(checkedMode(), command::kDetails);  // the list starts in report style
    const std::vector<std::pair<int, bool>> cases = {{command::kLargeIcons, true},
                                                     {command::kList, false},
                                                     {command::kSmallIcons, true},
                                                     {command::kDetails, false}};
    for (const auto& [mode, lineUpEnabled] : cases) {
      window.action(mode)->trigger();
      QCOMPARE(checkedMode(), mode);
      QCOMPARE(window.action(command::kLineUp)->isEnabled(), lineUpEnabled);
    }
    QCOMPARE(window.fileList()->listStyle(), kv::app::ListStyle::Report);
  }

  void allFoldersHidesAndShowsTheTreeAndKeepsTheList() {
    kv::test::ScratchFolder dir;
    writeWhole(dir.path("kept.txt"), "x");
    MainWindow window(QString::fromStdString(dir.dir()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.fileList()->showFolder(QString::fromStdString(dir.dir()));
    const QString before = window.fileList()->folder();
    QVERIFY(window.folderTree()->isVisible());
    window.action(command::kAllFolders)->trigger();
    QVERIFY(!window.folderTree()->isVisible());
    window.action(command::kAllFolders)->trigger();
    QVERIFY(window.folderTree()->isVisible());
    QCOMPARE(window.fileList()->folder(), before);
  }

  // While the engine runs, the list, the menus, the tool bar and the tree
  // take no command, and a drop, a double-click, the list's context menu,
  // Preferences or a folder command of the tree start nothing; they come
  // back when it returns.
  void commandsWaitWhileAnOperationRuns() {
    kv::test::ScratchFolder dir;
    writeWhole(dir.path("work.kvp"), "x");
    MainWindow window(QString::fromStdString(dir.dir()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.fileList()->showFolder(QString::fromStdString(dir.dir()));
    window.runCommand(command::kDetails);
    QToolBar* toolBar = window.findChild<QToolBar*>();
    QVERIFY(toolBar != nullptr);
    auto* details = window.findChild<QTreeView*>("fileListDetails");
    QVERIFY(details != nullptr);
    std::vector<bool> enabledDuring;
    int calls = 0;
    bool droppedDuring = true;
    QStringList popupsDuring;
    window.fileList()->setProcCall([&](const std::vector<std::string>&, int, std::uintptr_t) {
      if (++calls > 1) return 2;
      enabledDuring = {window.menuBar()->isEnabled(), toolBar->isEnabled(), window.fileList()->isEnabled(),
                       window.folderTree()->isEnabled()};
      QMimeData files;
      files.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.path("work.kvp")))});
      droppedDuring = dropOn(&window, &files);
      const QPoint row = details->visualRect(details->model()->index(0, 0)).center();
      QTest::mouseDClick(details->viewport(), Qt::LeftButton, Qt::NoModifier, row);
      // A menu that did open is closed again, and named.
      QTimer::singleShot(200, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
          popupsDuring << popup->metaObject()->className();
          popup->close();
        }
      });
      QContextMenuEvent request(QContextMenuEvent::Mouse, row, details->viewport()->mapToGlobal(row));
      QApplication::sendEvent(details->viewport(), &request);
      window.action(command::kPreferences)->trigger();
      // The tree's folder commands, as its context menu sends them.
      Q_EMIT window.folderTree()->folderOperation(QString::fromStdString(dir.dir()), kv::Wipe);
      QTest::qWait(300);
      return 2;
    });
    window.action(command::kPreferences)->trigger();
    QCOMPARE(calls, 1);
    QCOMPARE(enabledDuring, std::vector<bool>(4, false));
    QVERIFY(!droppedDuring);
    QCOMPARE(popupsDuring, QStringList());
    QVERIFY(window.menuBar()->isEnabled());
    QVERIFY(toolBar->isEnabled());
    QVERIFY(window.fileList()->isEnabled());
    QVERIFY(window.folderTree()->isEnabled());
  }

  // Closing while an operation runs asks first: No keeps it running and the
  // window open; Yes presses its Cancel, and the window closes once the
  // operation has returned.
  void closingDuringARunAsksWhetherToStopIt() {
    kv::test::ScratchFolder dir;
    MainWindow window(QString::fromStdString(dir.dir()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QEventLoop operation;  // stands for the engine's run until its Cancel
    int cancels = 0;
    window.setCancelCall([&] {
      ++cancels;
      operation.quit();
      return true;
    });
    QStringList asked;
    bool openAfterNo = false;
    bool returned = false;
    const auto answer = [&asked](QMessageBox::StandardButton button) {
      whenModalShown("messageBox", [&asked, button](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        asked << box->text();
        QVERIFY(box->defaultButton() == box->button(QMessageBox::No));
        box->button(button)->click();
      });
    };
    window.fileList()->setProcCall([&](const std::vector<std::string>&, int, std::uintptr_t) {
      QTimer::singleShot(0, &window, [&] {
        answer(QMessageBox::No);
        window.close();
        openAfterNo = window.isVisible() && cancels == 0;
        answer(QMessageBox::Yes);
        window.close();
      });
      operation.exec();
      returned = true;
      return 0;
    });
    window.action(command::kPreferences)->trigger();
    QVERIFY(returned);
    QVERIFY(openAfterNo);
    QCOMPARE(cancels, 1);
    QCOMPARE(asked, QStringList(2, "An operation is running. Stop it and close Korvessan?"));
    QTRY_VERIFY(!window.isVisible());
  }

  // The tree selects the folder the list shows, however it came there: the
  // folder listed last, the path bar, Alt+Up. Each change lists it once.
  void treeFollowsTheListedFolder() {
    kv::test::ScratchFolder dir;
    const QString root = QString::fromStdString(dir.dir());
    std::filesystem::create_directories(dir.path("a/b/c"));
    kv::app::WindowState state;
    state.folder = root + "/a/b";
    QVERIFY(kv::app::writeWindowState(kv::app::windowStatePath(), state));
    MainWindow window(root);
    QVERIFY(showActive(window));
    QCOMPARE(window.fileList()->folder(), root + "/a/b");
    QCOMPARE(window.folderTree()->selectedFolder(), root + "/a/b");
    QSignalSpy listed(window.fileList(), &kv::app::FileListView::folderShown);
    window.pathBar()->setText(root + "/a/b/c");
    QTest::keyClick(window.pathBar(), Qt::Key_Return);
    QCOMPARE(window.folderTree()->selectedFolder(), root + "/a/b/c");
    QCOMPARE(listed.size(), 1);
    QTest::keyClick(detailsOf(window), Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(detailsOf(window), Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(window.fileList()->folder(), root + "/a");
    QCOMPARE(window.folderTree()->selectedFolder(), root + "/a");
    QCOMPARE(listed.size(), 3);
    auto* tree = window.folderTree()->findChild<QTreeView*>("104");
    for (QModelIndex up = tree->currentIndex().parent(); up.isValid(); up = up.parent())
      QVERIFY(tree->isExpanded(up));
  }

  // Files dropped anywhere on the window go to the engine as the list's
  // drops do; a drop that holds no local file is refused.
  void dropsOnTheWindowGoToTheEngine() {
    kv::test::ScratchFolder dir;
    writeWhole(dir.path("a.txt"), "x");
    MainWindow window(QString::fromStdString(dir.dir()));
    QVERIFY(showActive(window));
    std::vector<std::pair<std::vector<std::string>, int>> calls;
    window.fileList()->setProcCall([&](const std::vector<std::string>& files, int op, std::uintptr_t) {
      calls.push_back({files, op});
      return 0;
    });
    QMimeData text;
    text.setText("a.txt");
    QVERIFY(!dropOn(&window, &text));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.path("a.txt")))});
    QVERIFY(dropOn(window.toolBar(), &files));
    QTRY_COMPARE(calls.size(), std::size_t(1));
    QCOMPARE(calls[0].first, std::vector<std::string>{dir.path("a.txt")});
    QCOMPARE(calls[0].second, int(kv::EncryptWithPassword));
  }

  // A finished run names its outputs: one desktop notice when the
  // notification service runs, whose "Show" lists them; without the
  // service the status bar says it, with a "Show" button.
  void finishedRunsSayWhatTheyWrote() {
    QVERIFY2(!privateBusAddress.isEmpty(), "no private session bus");
    for (const bool service : {true, false}) {
      kv::test::ScratchFolder dir, elsewhere;
      writeWhole(dir.path("a.txt"), "x");
      writeWhole(dir.path("b.txt"), "y");
      std::unique_ptr<FakeNotifications> notifications;
      if (service) {
        notifications = std::make_unique<FakeNotifications>();
        QVERIFY(notifications->registered());
      }
      MainWindow window(QString::fromStdString(dir.dir()));
      QVERIFY(showActive(window));
      window.fileList()->showFolder(QString::fromStdString(dir.dir()));
      window.fileList()->setReportingProcCall([&](const std::vector<std::string>& files, int op,
                                                  std::uintptr_t, std::vector<std::string>& finished) {
        for (const std::string& file : files) {
          if (op == kv::Wipe) {
            std::filesystem::remove(file);
            finished.push_back(file);
          } else {
            const std::string output = file.substr(0, file.size() - 4) + ".kvp";
            writeWhole(output, "z");
            finished.push_back(output);
          }
        }
        return 0;
      });
      selectFiles(window, {"a.txt", "b.txt"});
      window.action(command::kEncryptWithPassword)->trigger();
      const QString said = "Encrypted 2 files: a.kvp, b.kvp";
      auto* show = window.findChild<QPushButton*>("showOutputButton");
      QVERIFY(show != nullptr);
      if (service) {
        QTRY_COMPARE(notifications->notices.size(), std::size_t(1));
        QCOMPARE(notifications->notices[0].summary, QString("Korvessan"));
        QCOMPARE(notifications->notices[0].body, said);
        QVERIFY(notifications->notices[0].actions.contains("show"));
        QTest::qWait(50);
        QVERIFY(window.statusBar()->currentMessage() != said);
        QVERIFY(!show->isVisible());
      } else {
        QTRY_COMPARE(window.statusBar()->currentMessage(), said);
        QVERIFY(show->isVisible());
      }
      // "Show" lists the outputs, selected, wherever the list was.
      window.fileList()->showFolder(QString::fromStdString(elsewhere.dir()));
      if (service) {
        notifications->invoke(1, "show");
      } else {
        show->click();
      }
      const std::vector<std::string> outputs{dir.path("a.kvp"), dir.path("b.kvp")};
      QTRY_COMPARE(window.fileList()->selectedPaths(), outputs);
      QCOMPARE(window.fileList()->folder(), QString::fromStdString(dir.dir()));
      // A wipe names the files it removed, with nothing to show.
      selectFiles(window, {"a.kvp"});
      MessageBoxes boxes;
      window.action(command::kWipe)->trigger();
      if (service) {
        QTRY_COMPARE(notifications->notices.size(), std::size_t(2));
        QCOMPARE(notifications->notices[1].body, QString("Wiped 1 file: a.kvp"));
        QVERIFY(notifications->notices[1].actions.isEmpty());
      } else {
        QTRY_COMPARE(window.statusBar()->currentMessage(), QString("Wiped 1 file: a.kvp"));
        QVERIFY(!show->isVisible());
      }
    }
  }

  void splashGoesAtTheFirstKeyAndSwallowsItOrAfterItsTime() {
    kv::test::ScratchFolder dir;
    MainWindow window(QString::fromStdString(dir.dir()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    kv::app::SplashWindow::show(&window);
    QVERIFY(kv::app::SplashWindow::current() != nullptr);
    QCOMPARE(kv::app::SplashWindow::current()->size(), QSize(412, 231));
    kv::app::SplashWindow::show(&window);  // at most one
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(windows.begin(), windows.end(),
                           [](QWidget* w) { return w->objectName() == "splashWindow" && w->isVisible(); }),
             1);
    int keysSeen = 0;
    KeyCounter counter(&keysSeen);
    window.fileList()->installEventFilter(&counter);
    QTest::keyClick(window.fileList(), Qt::Key_Down);
    QVERIFY(kv::app::SplashWindow::current() == nullptr);
    QCOMPARE(keysSeen, 0);
    QTest::keyClick(window.fileList(), Qt::Key_Down);
    QCOMPARE(keysSeen, 1);

    kv::app::SplashWindow::show(&window);
    QVERIFY(kv::app::SplashWindow::current() != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(kv::app::SplashWindow::current() == nullptr, 3000);
  }

  // The splash sits centred over the main window, also when the window is
  // shown after it or moved (as a window manager places it) while it shows.
  void splashIsCentredOnTheMainWindow() {
    const auto centred = [](const QWidget* splash, const QWidget* window) {
      if (splash == nullptr) return false;
      const QRect s = splash->frameGeometry();
      const QRect w = window->frameGeometry();
      return std::abs((s.left() + s.right()) - (w.left() + w.right())) <= 1 &&
             std::abs((s.top() + s.bottom()) - (w.top() + w.bottom())) <= 1;
    };
    for (const bool windowFirst : {true, false}) {
      kv::test::ScratchFolder dir;
      MainWindow window(QString::fromStdString(dir.dir()));
      // Away from the middle of the screen, where a splash centred on the
      // screen would also sit.
      window.resize(500, 360);
      window.move(17, 11);
      if (windowFirst) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
      }
      kv::app::SplashWindow::show(&window);
      const QPointer<kv::app::SplashWindow> splash = kv::app::SplashWindow::current();
      QVERIFY(splash != nullptr);
      if (!windowFirst) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
      }
      QTRY_VERIFY2_WITH_TIMEOUT(centred(splash, &window), windowFirst ? "window first" : "splash first", 500);
      window.move(61, 43);
      QTRY_VERIFY2_WITH_TIMEOUT(centred(splash, &window), "after a move", 500);
      QTRY_VERIFY_WITH_TIMEOUT(kv::app::SplashWindow::current() == nullptr, 3000);
    }
  }

  // Help topics opens the user guide installed with the program (the build
  // folder holds a copy at the same place), never a file of the sources;
  // without a guide a message says so.
  void helpTopicsOpensTheGuideBesideTheProgram() {
    kv::test::ScratchFolder dir;
    const std::string prefix = dir.path("usr");
    std::filesystem::create_directories(prefix + "/bin");
    std::filesystem::create_directories(prefix + "/share/doc/korvessan");
    writeWhole(prefix + "/share/doc/korvessan/user-guide.md", "# Guide\n");
    const struct {
      std::string programFolder;
      QString guide;
    } cases[] = {
        {prefix + "/bin", QString::fromStdString(prefix + "/share/doc/korvessan/user-guide.md")},
        {dir.path("elsewhere/bin"), QString()},
        {prefix, QString()},
    };
    for (const auto& c : cases) {
      QCOMPARE(kv::app::findUserGuide(QString::fromStdString(c.programFolder)), c.guide);
    }
    // The program as built finds the copy in the build folder.
    const QString built = kv::app::findUserGuide(QStringLiteral(KV_TEST_PROGRAM_DIR));
    QVERIFY2(built.startsWith(QStringLiteral(KV_TEST_BINARY_DIR "/")), qPrintable(built));
    QVERIFY(QFileInfo(built).size() > 0);

    // This test program has no guide beside it.
    MainWindow window(QString::fromStdString(dir.dir()));
    QString said;
    bool ran = false;
    whenModalShown(
        "messageBox",
        [&said](QWidget* widget) {
          auto* box = qobject_cast<QMessageBox*>(widget);
          said = box->text();
          box->button(QMessageBox::Ok)->click();
        },
        &ran);
    window.runCommand(command::kHelpTopics);
    QVERIFY(ran);
    QVERIFY2(said.startsWith("The user guide is not installed"), qPrintable(said));
    QVERIFY2(said.contains("/share/doc/korvessan/user-guide.md"), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral(KV_TEST_SOURCE_DIR "/README")), qPrintable(said));
  }

  // "Open with" on a file: the passphrase dialog stands alone, Cancel ends
  // the program with a failure status and no window is ever shown.
  // The file's header decides the dialog: a passphrase file gets the
  // passphrase dialog, a user-key file the user-key dialog, and a missing
  // or unencrypted file a box naming it and why.
  void aFileOnTheCommandLineIsDecryptedWithoutAWindow() {
    kv::test::ScratchFolder dir;
    const struct {
      std::string name;
      std::string bytes;
      QString shown;  // the dialog's or the box's object name
      QString says;   // what the box says besides the file's name
    } cases[] = {
        {"letter.kvp", std::string("\x02\x00", 2) + std::string(38, 'x'), "dialog142", ""},
        {"keyed.kvp", std::string("\x02\x01", 2) + std::string(38, 'x'), "dialog144", ""},
        {"missing.kvp", "", "messageBox", "No such file or directory."},
        {"plain.kvp", "just text", "messageBox", "It is not an encrypted file, or it is damaged."},
    };
    for (const auto& c : cases) {
      const std::string file = dir.path(c.name);
      if (!c.bytes.empty()) writeWhole(file, c.bytes);
      bool mainWindowSeen = false;
      bool asked = false;
      QString text;
      whenModalShown(c.shown, [&](QWidget* shown) {
        asked = true;
        for (QWidget* w : QApplication::topLevelWidgets()) mainWindowSeen |= w->objectName() == "mainWindow";
        if (auto* box = qobject_cast<QMessageBox*>(shown)) text = box->text();
        QTest::keyClick(shown, Qt::Key_Escape);
      });
      std::string program = "korvessan";
      char* argv[] = {program.data(), const_cast<char*>(file.c_str()), nullptr};
      const int status = kv::app::startProgram(2, argv);
      QVERIFY2(asked, c.name.c_str());
      QVERIFY(!mainWindowSeen);
      if (c.says.isEmpty()) {
        QCOMPARE(status, 1);  // the dialog was cancelled
      } else {
        QVERIFY2(text.contains(QString::fromStdString(file)) && text.contains(c.says), qPrintable(text));
      }
    }
  }

  // A file decrypted from the command line is named when it is written: in
  // a desktop notice (no action: there is no window to show it in) when the
  // notification service runs, otherwise on standard output.
  void aFileOnTheCommandLineSaysWhatItWrote() {
    QVERIFY2(!privateBusAddress.isEmpty(), "no private session bus");
    for (const bool service : {true, false}) {
      kv::test::ScratchFolder dir;
      const std::string plain = dir.path("letter.txt"), encrypted = dir.path("letter.kvp");
      writeWhole(plain, "dear reader\n");
      whenModalShown("dialog140", [](QWidget* dialog) {
        kv::test::typeInto(dialog, 1002, "pw");
        kv::test::typeInto(dialog, 1003, "pw");
        kv::test::clickControl(dialog, 1);
      });
      const char* files[] = {plain.c_str(), nullptr};
      QCOMPARE(Proc(files, kv::EncryptWithPassword, 0), 0);
      QVERIFY(::unlink(plain.c_str()) == 0);
      std::unique_ptr<FakeNotifications> notifications;
      if (service) {
        notifications = std::make_unique<FakeNotifications>();
        QVERIFY(notifications->registered());
      }
      whenModalShown("dialog142", [](QWidget* dialog) {
        kv::test::typeInto(dialog, 1002, "pw");
        kv::test::clickControl(dialog, 1);
      });
      const auto [status, output] = startCapturingOutput(encrypted);
      const char* text = output.c_str();
      QCOMPARE(status, 0);
      QCOMPARE(kv::test::readWhole(plain), std::string("dear reader\n"));
      if (service) {
        QCOMPARE(notifications->notices.size(), std::size_t(1));
        QCOMPARE(notifications->notices[0].body, QString("Decrypted 1 file: letter.txt"));
        QVERIFY(notifications->notices[0].actions.isEmpty());
      }
      // The test's own warnings may be printed beside the line.
      const bool printed = std::string(text).find("Decrypted 1 file: letter.txt\n") != std::string::npos;
      QVERIFY2(printed != service, text);
    }
  }

  // --help and --version print and end with 0, without any dialog (a
  // passphrase dialog would wait here for ever).
  void helpAndVersionPrintWithoutADialog() {
    for (const char* option : {"--help", "--version"}) {
      const auto [status, output] = startCapturingOutput(option);
      const char* text = output.c_str();
      QCOMPARE(status, 0);
      QVERIFY2(std::string(text).rfind(std::string(option) == "--help" ? "Usage: korvessan" : "korvessan ",
                                       0) == 0,
               text);
    }
  }

  // The first window asks in a bar, without blocking, whether to add the
  // menus: "Add" runs the registration tool, "Don't add" runs nothing; either
  // answer is kept, and no later window asks again. A registered handler,
  // menus already there or a missing tool ask nothing.
  void fileManagerMenusAreOfferedOnce() {
    kv::test::ScratchFolder dir;
    EnvironmentOverride environment(
        {{"XDG_CONFIG_HOME", dir.path("config")}, {"XDG_DATA_HOME", dir.path("data")}});
    const std::string ran = dir.path("ran.txt");
    const QString tool = QString::fromStdString(dir.path("register"));
    writeWhole(tool.toStdString(), "#!/bin/sh\necho \"$@\" >> '" + ran + "'\n");
    QVERIFY(::chmod(tool.toLocal8Bit().constData(), 0700) == 0);
    const QString library = QStringLiteral("/lib/some where/libkvprocs.so");
    const std::string marker = dir.path("data/korvessan/file-manager-menus.offered");
    const auto offerIn = [&](MainWindow& window, const QString& registration) {
      window.setMenuRegistration(registration, library);
      window.show();
      window.offerFileManagerMenus();
      return window.findChild<QWidget*>("menuOfferBar");
    };
    const auto ranLines = [&] {
      return QString::fromStdString(kv::test::readWhole(ran)).split('\n', Qt::SkipEmptyParts);
    };

    {
      MainWindow window(QString::fromStdString(dir.dir()));
      QVERIFY(offerIn(window, QString::fromStdString(dir.path("missing"))) == nullptr);
    }
    for (const char* answer : {"declineMenusButton", "addMenusButton"}) {
      ::unlink(marker.c_str());
      MainWindow window(QString::fromStdString(dir.dir()));
      QWidget* bar = offerIn(window, tool);
      QVERIFY2(bar != nullptr && bar->isVisible(), answer);
      QTest::mouseClick(bar->findChild<QPushButton*>(answer), Qt::LeftButton);
      QTRY_VERIFY(window.findChild<QWidget*>("menuOfferBar") == nullptr);
      QVERIFY(QFileInfo::exists(QString::fromStdString(marker)));
      MainWindow again(QString::fromStdString(dir.dir()));
      QVERIFY(offerIn(again, tool) == nullptr);
    }
    QCOMPARE(ranLines(), QStringList{QStringLiteral("--desktop /lib/some where/libkvprocs.so")});
    // The Options menu's item answers the question as well.
    {
      ::unlink(marker.c_str());
      MainWindow window(QString::fromStdString(dir.dir()));
      QVERIFY(offerIn(window, tool) != nullptr);
      window.action(command::kFileManagerMenus)->trigger();
      QTRY_VERIFY(window.findChild<QWidget*>("menuOfferBar") == nullptr);
      QVERIFY(QFileInfo::exists(QString::fromStdString(marker)));
    }
    QCOMPARE(ranLines().size(), 2);
    ::unlink(marker.c_str());
    QVERIFY(kv::registryCreateKey(kv::Hive::ClassesRoot, "*\\shellex\\ContextMenuHandlers\\Korvessan") ==
            kv::RegStatus::Ok);
    MainWindow registered(QString::fromStdString(dir.dir()));
    QVERIFY(offerIn(registered, tool) == nullptr);
    QCOMPARE(ranLines().size(), 2);
  }

  // The Options menu's item adds the menus through the registration tool,
  // shows that they are there, and takes them away again; all of it in a
  // scratch home.
  void fileManagerMenusItemAddsAndRemovesThem() {
    const QString tool = builtRegistrationTool();
    if (tool.isEmpty()) QSKIP("korvessan-register and korvessan-shell are not built in this build tree");
    kv::test::ScratchFolder dir;
    EnvironmentOverride environment(
        {{"HOME", dir.dir()}, {"XDG_CONFIG_HOME", dir.path("config")}, {"XDG_DATA_HOME", dir.path("data")}});
    MainWindow window(QString::fromStdString(dir.dir()));
    window.setMenuRegistration(tool, kv::app::engineLibraryPath());
    QAction* item = window.action(command::kFileManagerMenus);
    QVERIFY(item != nullptr && item->isCheckable());
    QVERIFY(!item->isChecked());
    const std::vector<std::string> written = {
        "data/kio/servicemenus/korvessan.desktop", "data/file-manager/actions/korvessan.desktop",
        "data/nemo/actions/korvessan-0.nemo_action", "config/Thunar/uca.xml",
        "data/korvessan/file-manager-menus.list"};
    MessageBoxes boxes;
    item->trigger();
    QCOMPARE(boxes.texts, QStringList());
    QVERIFY(item->isChecked());
    for (const std::string& file : written)
      QVERIFY2(QFileInfo::exists(QString::fromStdString(dir.path(file))), file.c_str());
    // A new window shows what is there.
    {
      MainWindow again(QString::fromStdString(dir.dir()));
      QVERIFY(again.action(command::kFileManagerMenus)->isChecked());
    }
    item->trigger();
    QCOMPARE(boxes.texts, QStringList());
    QVERIFY(!item->isChecked());
    for (const std::string& file : written)
      QVERIFY2(!QFileInfo::exists(QString::fromStdString(dir.path(file))), file.c_str());
  }

  // A failure shows a box naming each file manager and its reason; the item
  // shows what is there afterwards.
  void fileManagerMenusItemNamesWhatFailed() {
    kv::test::ScratchFolder dir;
    EnvironmentOverride environment({{"XDG_DATA_HOME", dir.path("data")}});
    const std::string list = dir.path("data/korvessan/file-manager-menus.list");
    const std::string ran = dir.path("ran.txt");
    // Stands in for the tool: adding writes the list but reports two file
    // managers; removing leaves it and reports one.
    const std::string tool = dir.path("register");
    writeWhole(tool,
               "#!/bin/sh\necho \"$@\" >> '" + ran +
                   "'\n"
                   "if [ \"$1\" = -u ]; then\n"
                   "  echo 'korvessan-register: Dolphin: /h/kio/servicemenus/korvessan.desktop: Permission "
                   "denied' >&2\n"
                   "else\n"
                   "  mkdir -p '" +
                   dir.path("data/korvessan") + "' && : > '" + list +
                   "'\n"
                   "  echo 'korvessan-register: Thunar: /h/uca.xml: cannot be understood (x)' >&2\n"
                   "  echo 'korvessan-register: Nemo: /h/nemo: is not a folder' >&2\n"
                   "fi\nexit 1\n");
    QVERIFY(::chmod(tool.c_str(), 0700) == 0);
    MainWindow window(QString::fromStdString(dir.dir()));
    QAction* item = window.action(command::kFileManagerMenus);
    MessageBoxes boxes;
    const struct {
      const char* name;
      std::string tool;
      bool checkedAfter;
      QString box;
    } cases[] = {
        {"tool missing", dir.path("missing"), false,
         "Korvessan could not add its menus to every file manager:\n\n"
         "The registration tool korvessan-register was not found."},
        {"adding", tool, true,
         "Korvessan could not add its menus to every file manager:\n\n"
         "Thunar: /h/uca.xml: cannot be understood (x)\nNemo: /h/nemo: is not a folder"},
        {"removing", tool, true,
         "Korvessan could not remove its menus from every file manager:\n\n"
         "Dolphin: /h/kio/servicemenus/korvessan.desktop: Permission denied"},
    };
    for (const auto& c : cases) {
      window.setMenuRegistration(QString::fromStdString(c.tool), "/lib/libkvprocs.so");
      boxes.texts.clear();
      item->trigger();
      QTRY_COMPARE(boxes.texts, QStringList({c.box}));
      QVERIFY2(item->isChecked() == c.checkedAfter, c.name);
    }
    QCOMPARE(QString::fromStdString(kv::test::readWhole(ran)),
             QStringLiteral("--desktop /lib/libkvprocs.so\n-u --desktop /lib/libkvprocs.so\n"));
  }

  // The file commands' keys, shown in the File menu, run them on the
  // selection from anywhere in the window.
  void fileCommandsHaveKeys_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("op");
    QTest::newRow("encrypt with password") << command::kEncryptWithPassword << QKeySequence("Ctrl+E") << 0;
    QTest::newRow("decrypt with password") << command::kDecryptWithPassword << QKeySequence("Ctrl+D") << 1;
    QTest::newRow("encrypt with user key")
        << command::kEncryptWithUserKey << QKeySequence("Ctrl+Shift+E") << 2;
    QTest::newRow("decrypt with user key")
        << command::kDecryptWithUserKey << QKeySequence("Ctrl+Shift+D") << 3;
  }
  void fileCommandsHaveKeys() {
    QFETCH(int, command);
    QFETCH(QKeySequence, keys);
    QFETCH(int, op);
    kv::test::ScratchFolder dir;
    writeWhole(dir.path("one.txt"), "x");
    MainWindow window(QString::fromStdString(dir.dir()));
    QVERIFY(showActive(window));
    QCOMPARE(window.action(command)->shortcut(), keys);
    std::vector<int> ops;
    window.fileList()->setProcCall([&](const std::vector<std::string>&, int code, std::uintptr_t) {
      ops.push_back(code);
      return 2;
    });
    selectFiles(window, {"one.txt"});
    window.fileList()->setFocus();
    QTest::keySequence(&window, keys);
    QCOMPARE(ops, std::vector<int>{op});
  }

  // Ctrl+L takes the path bar with its text selected; Enter lists the typed
  // folder, or refuses one that cannot be listed with a box naming it and
  // why, and the bar shows the listed folder again.
  void pathBarGoesWhereItIsTold_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("listed");  // relative to the scratch folder
    QTest::addColumn<QString>("refusal");
    QTest::newRow("absolute path") << "@/sub"
                                   << "sub"
                                   << "";
    QTest::newRow("relative path") << "sub"
                                   << "sub"
                                   << "";
    QTest::newRow("missing folder") << "@/gone"
                                    << ""
                                    << "@/gone:\n\nNo such file or directory.";
    QTest::newRow("a file") << "@/top.txt"
                            << ""
                            << "@/top.txt:\n\nNot a directory.";
  }
  void pathBarGoesWhereItIsTold() {
    QFETCH(QString, typed);
    QFETCH(QString, listed);
    QFETCH(QString, refusal);
    kv::test::ScratchFolder dir;
    const QString root = QString::fromStdString(dir.dir());
    std::filesystem::create_directory(dir.path("sub"));
    writeWhole(dir.path("top.txt"), "x");
    writeWhole(dir.path("sub/inner.txt"), "x");
    MainWindow window(root);
    QVERIFY(showActive(window));
    QLineEdit* bar = window.pathBar();
    QCOMPARE(bar->text(), root);
    window.fileList()->setFocus();
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(bar->hasFocus());
    QCOMPARE(bar->selectedText(), root);
    QString said;
    bool asked = false;
    if (!refusal.isEmpty()) {
      whenModalShown(
          "messageBox",
          [&said](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            said = box->text();
            box->button(QMessageBox::Ok)->click();
          },
          &asked);
    }
    QTest::keyClicks(bar, QString(typed).replace("@", root));
    QTest::keyClick(bar, Qt::Key_Return);
    const QString folder = listed.isEmpty() ? root : root + "/" + listed;
    QCOMPARE(window.fileList()->folder(), folder);
    QCOMPARE(bar->text(), folder);
    QCOMPARE(asked, !refusal.isEmpty());
    if (!refusal.isEmpty()) {
      QCOMPARE(said, "Cannot list the folder " + QString(refusal).replace("@", root));
    } else {
      QCOMPARE(listedNames(window), QStringList{"inner.txt"});
    }
  }

  // The layout and the folder listed last, kept when the window closes, are
  // the next window's.
  void stateIsKeptBetweenWindows_data() {
    QTest::addColumn<bool>("treeVisible");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<int>("sortOrder");
    QTest::newRow("tree shown, list, by size descending")
        << true << int(kv::app::ListStyle::List) << 1 << int(Qt::DescendingOrder);
    QTest::newRow("tree hidden, large icons, by name ascending")
        << false << int(kv::app::ListStyle::Icon) << 0 << int(Qt::AscendingOrder);
  }
  void stateIsKeptBetweenWindows() {
    QFETCH(bool, treeVisible);
    QFETCH(int, style);
    QFETCH(int, sortColumn);
    QFETCH(int, sortOrder);
    kv::test::ScratchFolder dir;
    std::filesystem::create_directory(dir.path("sub"));
    writeWhole(dir.path("sub/a.txt"), "x");
    writeWhole(dir.path("sub/b.txt"), "xx");
    const QString root = QString::fromStdString(dir.dir());
    ShownState kept;
    {
      MainWindow window(root);
      window.resize(700, 470);
      window.move(31, 17);
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      window.resizeDocks({window.folderTree()}, {261}, Qt::Horizontal);
      window.fileList()->showFolder(root + "/sub");
      window.fileList()->setListStyle(kv::app::ListStyle(style));
      window.fileList()->sortBy(sortColumn, Qt::SortOrder(sortOrder));
      window.fileList()->setColumnWidths({171, 93, 111, 143});
      QTRY_COMPARE(window.folderTree()->width(), 261);
      window.folderTree()->setVisible(treeVisible);
      kept = shownState(window);
      QVERIFY(window.close());
    }
    MainWindow again(root);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QTRY_COMPARE(shownState(again), kept);
    again.folderTree()->show();
    QTRY_COMPARE(again.folderTree()->width(), 261);
    QCOMPARE(listedNames(again),
             sortColumn == 1 ? QStringList({"b.txt", "a.txt"}) : QStringList({"a.txt", "b.txt"}));
  }

  // A window closed maximized opens maximized, and keeps the place it had
  // before it was maximized for when it is restored.
  void maximizedWindowKeepsItsPlace() {
    kv::test::ScratchFolder dir;
    const QString root = QString::fromStdString(dir.dir());
    {
      MainWindow window(root);
      window.resize(640, 430);
      window.move(23, 29);
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      QVERIFY(window.close());
    }
    {
      MainWindow window(root);
      window.showMaximized();
      QTRY_VERIFY(window.isMaximized());
      QVERIFY(window.close());
    }
    MainWindow window(root);
    QVERIFY(window.windowState() & Qt::WindowMaximized);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showNormal();
    QTRY_COMPARE(window.size(), QSize(640, 430));
    QCOMPARE(window.pos(), QPoint(23, 29));
  }

  // A damaged state file costs only the fields it damaged: each one is
  // taken as the first start has it, the good ones are kept.
  void damagedStateIsIgnoredFieldByField_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("style");  // the one good field, where there is one
    QTest::newRow("binary garbage") << QByteArray("\x00\xff=\x01geometry=\xfe\n\n=\x7f", 18)
                                    << int(kv::app::ListStyle::Report);
    QTest::newRow("cut short") << QByteArray(
                                      "geometry=10,20,700\ncolumnWidths=100,80\nsort=1,desc\nlistStyle=lis")
                               << int(kv::app::ListStyle::Report);
    QTest::newRow("out of range")
        << QByteArray(
               "geometry=10,20,-700,40000\ntreeWidth=99999\ncolumnWidths=-5,10,10,10\nsort=7,ascending\n"
               "treeVisible=2\nmaximized=yes\nlistStyle=list\n")
        << int(kv::app::ListStyle::List);
    QTest::newRow("off every screen") << QByteArray("geometry=5000,5000,700,480\nlistStyle=smallIcons\n")
                                      << int(kv::app::ListStyle::SmallIcon);
    QTest::newRow("above the screen")
        << QByteArray("geometry=10,-400,700,480\n") << int(kv::app::ListStyle::Report);
    QTest::newRow("folder gone") << QByteArray("folder=/no/such/folder\nfolder=relative\n")
                                 << int(kv::app::ListStyle::Report);
    QTest::newRow("numbers with spaces")
        << QByteArray("treeWidth= 300\ncolumnWidths=100, 80,90,90\n") << int(kv::app::ListStyle::Report);
  }
  void damagedStateIsIgnoredFieldByField() {
    QFETCH(QByteArray, file);
    QFETCH(int, style);
    kv::test::ScratchFolder dir;
    writeWhole(dir.path("a file with a long name to size the column by.txt"), "x");
    const QString root = QString::fromStdString(dir.dir());
    ShownState first;
    {
      MainWindow window(root);
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      first = shownState(window);
    }
    std::filesystem::create_directories(dir.path("config/korvessan"));
    writeWhole(dir.path("config/korvessan/window.state"), file.toStdString());
    MainWindow window(root);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    first.style = kv::app::ListStyle(style);
    QCOMPARE(shownState(window), first);
  }

  // Every field survives its way through the file; a file cut anywhere
  // gives each field whole or not at all.
  void stateFileKeepsEveryFieldWhole() {
    using kv::app::WindowState;
    WindowState state;
    state.showHidden = true;
    state.folder = "/home/someone/Some folder";
    state.geometry = QRect(-20, 35, 1024, 700);
    state.maximized = true;
    state.treeWidth = 233;
    state.treeVisible = false;
    state.listStyle = kv::app::ListStyle::SmallIcon;
    state.sort = WindowState::Sort{3, Qt::DescendingOrder};
    state.columnWidths = QList<int>{170, 95, 120, 140};
    const QByteArray text = kv::app::formatWindowState(state);
    QVERIFY(text.startsWith("showHidden=1\n"));
    const auto same = [](const WindowState& a, const WindowState& b) {
      return a.showHidden == b.showHidden && a.folder == b.folder && a.geometry == b.geometry &&
             a.maximized == b.maximized && a.treeWidth == b.treeWidth && a.treeVisible == b.treeVisible &&
             a.listStyle == b.listStyle && a.sort.has_value() == b.sort.has_value() &&
             (!a.sort || (a.sort->column == b.sort->column && a.sort->order == b.sort->order)) &&
             a.columnWidths == b.columnWidths;
    };
    QVERIFY(same(kv::app::parseWindowState(text), state));
    for (qsizetype cut = 0; cut < text.size(); ++cut) {
      const WindowState part = kv::app::parseWindowState(text.left(cut));
      // Each field it has is the whole one.
      WindowState merged = state;
      if (!part.showHidden) merged.showHidden.reset();
      if (!part.folder) merged.folder.reset();
      if (!part.geometry) merged.geometry.reset();
      if (!part.maximized) merged.maximized.reset();
      if (!part.treeWidth) merged.treeWidth.reset();
      if (!part.treeVisible) merged.treeVisible.reset();
      if (!part.listStyle) merged.listStyle.reset();
      if (!part.sort) merged.sort.reset();
      if (!part.columnWidths) merged.columnWidths.reset();
      QVERIFY2(same(part, merged), text.left(cut).constData());
    }
  }

  // A kept place is used only when the window can be grabbed there, on
  // any of the screens.
  void keptPlaceMustBeReachable_data() {
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("first screen") << QRect(100, 100, 800, 600) << true;
    QTest::newRow("second screen") << QRect(2000, 100, 800, 600) << true;
    QTest::newRow("across both") << QRect(1800, 100, 800, 600) << true;
    QTest::newRow("right of every screen") << QRect(3300, 100, 800, 600) << false;
    QTest::newRow("a sliver on screen") << QRect(3150, 100, 800, 600) << false;
    QTest::newRow("top above the screen") << QRect(100, -200, 800, 600) << false;
    QTest::newRow("top at the bottom edge") << QRect(100, 1060, 800, 600) << false;
    QTest::newRow("below the lower screen") << QRect(2000, 1040, 800, 600) << false;
  }
  void keptPlaceMustBeReachable() {
    QFETCH(QRect, geometry);
    QFETCH(bool, reachable);
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    QCOMPARE(kv::app::reachableOnScreens(geometry, screens), reachable);
    QVERIFY(!kv::app::reachableOnScreens(geometry, {}));
  }

  // With nothing else to say, the status bar names the selection.
  void statusBarNamesTheSelection_data() {
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("message");
    QTest::newRow("none") << QStringList{} << "Ready";
    QTest::newRow("one") << QStringList{"twelve.txt"} << "1 file selected, 12 bytes";
    QTest::newRow("one byte") << QStringList{"one.txt"} << "1 file selected, 1 byte";
    QTest::newRow("three") << QStringList{"big.bin", "twelve.txt", "one.txt"}
                           << "3 files selected, 1,254,880 bytes";
  }
  void statusBarNamesTheSelection() {
    QFETCH(QStringList, selected);
    QFETCH(QString, message);
    kv::test::ScratchFolder dir;
    writeWhole(dir.path("twelve.txt"), std::string(12, 'x'));
    writeWhole(dir.path("one.txt"), "x");
    writeWhole(dir.path("big.bin"), std::string(1254880 - 13, 'x'));
    MainWindow window(QString::fromStdString(dir.dir()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    selectFiles(window, {"one.txt"});
    selectFiles(window, selected);
    QCOMPARE(window.statusBar()->currentMessage(), message);
    // A prompt shows over it and goes again.
    window.action(command::kWipe)->showStatusText(&window);
    QCOMPARE(window.statusBar()->currentMessage(), QString("Security delete selected file"));
    window.statusBar()->clearMessage();
    QCOMPARE(window.statusBar()->currentMessage(), message);
    // A new listing has no selection.
    window.fileList()->showFolder(QString::fromStdString(dir.dir()));
    QCOMPARE(window.statusBar()->currentMessage(), QString("Ready"));
  }

  // Commands that cannot apply to the selection are off, in the menus and
  // on the toolbar; while an operation runs they all are.
  void commandsFitTheSelection_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QList<int>>("enabled");
    const QList<int> all{command::kEncryptWithPassword,
                         command::kDecryptWithPassword,
                         command::kEncryptWithUserKey,
                         command::kDecryptWithUserKey,
                         command::kWipe,
                         command::kSendFiles,
                         command::kSend,
                         command::kFileStatistics,
                         command::kStatistics};
    QTest::newRow("none") << 0 << QList<int>{};
    QTest::newRow("one") << 1 << all;
    QTest::newRow("two") << 2
                         << QList<int>{command::kEncryptWithPassword, command::kEncryptWithUserKey,
                                       command::kWipe, command::kSendFiles, command::kSend};
  }
  void commandsFitTheSelection() {
    QFETCH(int, selected);
    QFETCH(QList<int>, enabled);
    kv::test::ScratchFolder dir;
    writeWhole(dir.path("a.txt"), "x");
    writeWhole(dir.path("b.txt"), "x");
    MainWindow window(QString::fromStdString(dir.dir()));
    const QList<int> commands{command::kEncryptWithPassword,
                              command::kDecryptWithPassword,
                              command::kEncryptWithUserKey,
                              command::kDecryptWithUserKey,
                              command::kWipe,
                              command::kSendFiles,
                              command::kSend,
                              command::kFileStatistics,
                              command::kStatistics};
    const auto check = [&](const QList<int>& on) {
      for (int id : commands) {
        const QList<QAction*> actions = actionsOf(window, id);
        QVERIFY2(!actions.isEmpty(), qPrintable(QString::number(id)));
        for (QAction* action : actions)
          QVERIFY2(action->isEnabled() == on.contains(id), qPrintable(QString::number(id)));
      }
    };
    check({});  // the first listing has no selection
    selectFiles(window, QStringList{"a.txt", "b.txt"}.mid(0, selected));
    check(enabled);
    window.fileList()->showFolder(QString::fromStdString(dir.dir()));
    check({});
    selectFiles(window, QStringList{"a.txt", "b.txt"}.mid(0, selected));
    // Preferences runs with any selection; during its run nothing else,
    // nor can the path bar change the folder.
    QList<bool> duringRun;
    window.fileList()->setProcCall([&](const std::vector<std::string>&, int, std::uintptr_t) {
      for (int id : commands)
        for (QAction* action : actionsOf(window, id)) duringRun << action->isEnabled();
      duringRun << window.pathBar()->isEnabled();
      return 2;
    });
    window.action(command::kPreferences)->trigger();
    QVERIFY(!duringRun.isEmpty());
    QVERIFY(!duringRun.contains(true));
    check(enabled);
  }

 private:
  class KeyCounter : public QObject {
   public:
    explicit KeyCounter(int* count) : count_(count) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress) ++*count_;
      return false;
    }

   private:
    int* count_;
  };
};

int main(int argc, char** argv) {
  char runtime[] = "/tmp/kvapp-runtime-XXXXXX";
  if (::mkdtemp(runtime) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  // A session bus of the tests' own, before anything asks for one: the
  // windows never reach the desktop's bus, and the notification tests put
  // their service on it.
  kv::test::Child bus =
      kv::test::startChild({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, 3);
  if (bus.pid > 0 && !bus.firstLine.empty()) {
    privateBusAddress = QString::fromStdString(bus.firstLine);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.firstLine.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  int result = 0;
  {
    QApplication app(argc, argv);
    MainWindowTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  if (bus.pid > 0) kv::test::stopChild(bus);
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return result;
}

#include "main_window_test.moc"
