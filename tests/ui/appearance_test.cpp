// The engine library's windows in a dark palette.

#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "tests/ui/dark_palette.h"
#include "tests/ui/engine_windows.h"
#include "tests/ui/ui_test_support.h"
#include "ui/hex_editor_widget.h"

class AppearanceTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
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
