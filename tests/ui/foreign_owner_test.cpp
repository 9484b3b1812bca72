// Windows shown for an owner that lives in another process: on a real X
// server of its own, the test shows a window in a helper process and runs
// Proc with that window's native id as the owner. The dialogs, message
// boxes and the progress window must be transient for it; a stale or
// made-up id must leave them without an owner, and a widget of this process
// stays their parent.

#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "tests/ui/ui_test_support.h"
#include "ui/proc.h"

using kv::test::Child;
using kv::test::clickControl;
using kv::test::startChild;
using kv::test::startXServer;
using kv::test::stopChild;
using kv::test::typeInto;
using kv::test::whenModalShown;

namespace {

Child helper;  // the other process's window

// The native id of the window `widget` is transient for; 0 for none.
quint64 transientIdOf(QWidget* widget) {
  QWindow* handle = widget->windowHandle();
  QWindow* parent = handle != nullptr ? handle->transientParent() : nullptr;
  return parent != nullptr ? static_cast<quint64>(parent->winId()) : 0;
}

QWidget* topLevelNamed(const QString& name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == name) return widget;
  }
  return nullptr;
}

// Clicks `button` of a message box, or its first button when it has none
// such: a wrong box must not leave the run waiting.
void answer(QWidget* widget, QMessageBox::StandardButton button) {
  auto* box = qobject_cast<QMessageBox*>(widget);
  QAbstractButton* chosen = box->button(button);
  (chosen != nullptr ? chosen : box->buttons().first())->click();
}

int runProc(const std::vector<std::string>& files, int op, std::uintptr_t owner) {
  std::vector<const char*> list;
  for (const std::string& file : files) list.push_back(file.c_str());
  list.push_back(nullptr);
  return Proc(list.data(), op, owner);
}

}  // namespace

// Sanitizer builds check for leaks at exit. On X11 Qt talks to the session
// bus through libdbus and lays out text through fontconfig; both keep blocks
// of their own that no pointer reaches at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

class ForeignOwnerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void everyWindowHangsOnTheOwner_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("window of another process") << 0;
    QTest::newRow("widget of this process") << 1;
    QTest::newRow("window that has gone") << 2;
    QTest::newRow("id of no window") << 3;
    QTest::newRow("value wider than a window id") << 4;
  }

  void everyWindowHangsOnTheOwner() {
    QFETCH(int, kind);
    QWidget ownWidget;
    std::uintptr_t owner = 0;
    quint64 expected = 0;
    QWidget* expectedParent = nullptr;
    switch (kind) {
      case 0:
        owner = std::stoull(helper.firstLine);
        expected = owner;
        break;
      case 1:
        ownWidget.setWindowTitle("Owner in this process");
        ownWidget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ownWidget));
        owner = reinterpret_cast<std::uintptr_t>(&ownWidget);
        expected = ownWidget.winId();
        expectedParent = &ownWidget;
        break;
      case 2: {
        QWindow gone;
        gone.create();
        owner = gone.winId();
        gone.destroy();
        QGuiApplication::sync();
        break;
      }
      case 3: owner = 0x1FFFFF00; break;
      default: owner = 0x7FFFFFFF; break;
    }

    struct Seen {
      QString name;
      quint64 transientId = 1;
      QWidget* parent = nullptr;
    };
    std::vector<Seen> seen;
    auto record = [&seen](QWidget* window) {
      seen.push_back({window->objectName(), transientIdOf(window), window->parentWidget()});
    };
    kv::test::ScratchFolder dir;

    // A message box for the owner.
    whenModalShown("messageBox", [&record](QWidget* box) {
      record(box);
      answer(box, QMessageBox::Ok);
    });
    QCOMPARE(runProc({dir.path("missing.kvp")}, 1, owner), 0);

    // A dialog, then the progress window: the file fails its checksum, and
    // the box that says so belongs to the progress window.
    const std::string first = dir.path("first.kvp");
    kv::test::writeWhole(first, std::string("\x02\x00", 2) + std::string(38, 'x'));
    whenModalShown("dialog142", [&record](QWidget* dialog) {
      record(dialog);
      typeInto(dialog, 1002, "pw");
      whenModalShown("messageBox", [&record](QWidget* box) {
        if (QWidget* progress = topLevelNamed("progressWindow")) record(progress);
        answer(box, QMessageBox::Ok);
      });
      clickControl(dialog, 1);
    });
    QCOMPARE(runProc({first}, 1, owner), 0);

    // The preferences.
    whenModalShown("propertySheet", [&record](QWidget* sheet) {
      record(sheet);
      clickControl(sheet, 2);
    });
    QCOMPARE(runProc({}, 5, owner), 0);

    QCOMPARE(seen.size(), size_t(4));
    for (const Seen& window : seen) {
      QVERIFY2(window.transientId == expected, qPrintable(QString("%1 is transient for %2, not %3")
                                                              .arg(window.name)
                                                              .arg(window.transientId, 0, 16)
                                                              .arg(expected, 0, 16)));
      QVERIFY2(window.parent == expectedParent, qPrintable(window.name));
    }
  }
};

int main(int argc, char** argv) {
  char runtime[] = "/tmp/kvui-runtime-XXXXXX";
  if (::mkdtemp(runtime) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  int result = 1;
  // A private X server on a display number it picks itself.
  Child server = startXServer();
  if (server.firstLine.empty()) {
    std::fprintf(stderr,
                 "FAIL: the X server Xvfb did not start (is the xvfb package installed? "
                 "scripts/install-deps installs it)\n");
  } else {
    ::setenv("DISPLAY", (":" + server.firstLine).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    helper = startChild({FOREIGN_WINDOW_HELPER}, 1);
    if (helper.firstLine.empty()) {
      std::fprintf(stderr, "FAIL: the helper %s showed no window on :%s\n", FOREIGN_WINDOW_HELPER,
                   server.firstLine.c_str());
    } else {
      QApplication app(argc, argv);
      ForeignOwnerTest test;
      result = QTest::qExec(&test, argc, argv);
    }
  }
  stopChild(helper);
  stopChild(server);
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return result;
}

#include "foreign_owner_test.moc"
