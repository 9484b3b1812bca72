// The engine library's windows on a small screen (1366x768, at scale 1 and
// 2, as the test's platform configuration gives), in a dark palette, and
// its icons at the screen's pixel ratio.

#include <stdlib.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <filesystem>

#include "tests/ui/dark_palette.h"
#include "tests/ui/engine_windows.h"
#include "tests/ui/ui_test_support.h"
#include "ui/hex_editor_widget.h"
#include "ui/icons.h"

class AppearanceTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The platform configuration is in effect: the checks below are about
  // the screen they claim.
  void screenIsTheSmallOne() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen != nullptr);
    const qreal ratio = screen->devicePixelRatio();
    QCOMPARE(screen->geometry().size() * ratio, QSize(1366, 768));
  }

  // Each window fits on the screen with room for its frame; a window that
  // fits as it is keeps its plain layout, one that does not scrolls, and
  // its buttons stay there to be reached.
  void everyWindowFitsTheScreen() {
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    kv::test::ScratchFolder dir;
    QStringList faults;
    kv::test::visitEngineWindows(dir.dir(), [&](QWidget& window, const char* name) {
      window.adjustSize();
      window.show();
      if (!QTest::qWaitForWindowExposed(&window)) faults << QString("%1: not shown").arg(name);
      const QSize size = window.frameGeometry().size();
      if (size.width() > room.width() || size.height() > room.height())
        faults << QString("%1: %2x%3 on a %4x%5 screen")
                      .arg(name)
                      .arg(size.width())
                      .arg(size.height())
                      .arg(room.width())
                      .arg(room.height());
      if (window.findChild<QPushButton*>("2") == nullptr) faults << QString("%1: no Cancel button").arg(name);
      window.hide();
    });
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
  }

  // At scale 1 every window fits as it is: none scrolls.
  void nothingScrollsWhereItFits() {
    if (QGuiApplication::primaryScreen()->devicePixelRatio() != 1.0) QSKIP("only at scale 1");
    kv::test::ScratchFolder dir;
    QStringList scrolled;
    kv::test::visitEngineWindows(dir.dir(), [&](QWidget& window, const char* name) {
      window.show();
      if (window.findChild<QScrollArea*>("screenFit") != nullptr) scrolled << name;
      window.hide();
    });
    QVERIFY2(scrolled.isEmpty(), qPrintable(scrolled.join(", ")));
  }

  // The drawings are rendered at the screen's pixels, not stretched.
  void iconsAtTheScreensPixelRatio() {
    const qreal ratio = qApp->devicePixelRatio();
    const QPixmap toolbar = kv::ui::toolbarPixmap(kv::ui::ToolbarImage::Encrypt, false);
    QCOMPARE(toolbar.devicePixelRatio(), ratio);
    QCOMPARE(toolbar.size(), QSize(32, 32) * ratio);
    const QPixmap small = kv::ui::libraryIcon().pixmap(QSize(16, 16), ratio);
    QCOMPARE(small.size(), QSize(16, 16) * ratio);
    QCOMPARE(small.devicePixelRatio(), ratio);
  }

  // Last: it leaves the application dark.
  void hexEditorsAreDarkInADarkPalette() {
    kv::test::useDarkPalette();
    kv::test::ScratchFolder dir;
    int editors = 0;
    QStringList light;
    kv::test::visitEngineWindows(dir.dir(), [&](QWidget& window, const char* name) {
      window.show();
      QApplication::processEvents();
      // The editor has no meta-object of its own: findChildren would take
      // every widget for one.
      for (QWidget* editor : window.findChildren<QWidget*>()) {
        if (dynamic_cast<kv::ui::HexEditorWidget*>(editor) == nullptr) continue;
        ++editors;
        const double share = kv::test::darkShare(editor->grab().toImage());
        if (share < 0.6) light << QString("%1 %2: %3 dark").arg(name, editor->objectName()).arg(share);
      }
      window.hide();
    });
    QVERIFY(editors > 0);
    QVERIFY2(light.isEmpty(), qPrintable(light.join('\n')));
  }
};

int main(int argc, char** argv) {
  // Qt wants a private runtime folder; the tests get their own.
  char runtime[] = "/tmp/kvui-runtime-XXXXXX";
  if (::mkdtemp(runtime) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  int result = 1;
  {
    QApplication app(argc, argv);
    AppearanceTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return result;
}

#include "appearance_test.moc"
