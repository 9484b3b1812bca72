// The program's window the first time it opens (nothing remembered) on a
// 1366x768 screen at scale 1 and 2 (the test's platform configuration): it
// leaves a fifth of the screen free at least, keeps its usual size where
// that fits, and a screen reader finds a name for each of its controls.

#include <stdlib.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <filesystem>

#include "app/main_window/main_window.h"
#include "tests/ui/accessibility_check.h"
#include "tests/ui/ui_test_support.h"

class MainWindowDesktopTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void firstSizeFitsTheScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    QCOMPARE(screen->geometry().size() * screen->devicePixelRatio(), QSize(1366, 768));
    kv::test::ScratchFolder dir;
    kv::app::MainWindow window(QString::fromStdString(dir.dir()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize room = screen->availableGeometry().size();
    QVERIFY2(window.width() <= room.width() * 0.8 + 1 && window.height() <= room.height() * 0.8 + 1,
             qPrintable(QString("%1x%2 on %3x%4")
                            .arg(window.width())
                            .arg(window.height())
                            .arg(room.width())
                            .arg(room.height())));
    // Where the usual size fits, it is the usual size.
    if (room.width() * 0.8 >= 760 && room.height() * 0.8 >= 520) QCOMPARE(window.size(), QSize(760, 520));
  }

  void everyControlHasAName() {
    kv::test::ScratchFolder dir;
    kv::test::writeWhole(dir.path("report.txt"), "figures");
    kv::app::MainWindow window(QString::fromStdString(dir.dir()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStringList faults = kv::test::accessibilityFaults(window);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
  }
};

int main(int argc, char** argv) {
  // Qt wants a private runtime folder; the tests get their own.
  char runtime[] = "/tmp/kvapp-runtime-XXXXXX";
  if (::mkdtemp(runtime) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  int result = 1;
  {
    QApplication app(argc, argv);
    MainWindowDesktopTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return result;
}

#include "main_window_desktop_test.moc"
