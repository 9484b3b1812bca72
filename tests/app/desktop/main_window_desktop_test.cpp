// The program's window as a screen reader finds it: a name for each of its
// controls.

#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "app/main_window/main_window.h"
#include "tests/ui/accessibility_check.h"
#include "tests/ui/ui_test_support.h"

class MainWindowDesktopTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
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
