// The project's icons as the windows get them: every icon and toolbar image
// renders from the compiled-in drawings, and the resource is there inside a
// shared library built from kvui the way libkvprocs.so is.
//
// Built twice: as the test program, and with KV_ICONS_PROBE as a small
// shared library whose only export asks kvui's loader for the library icon.

#include "ui/icons.h"

#ifdef KV_ICONS_PROBE

// The number of sizes the library icon holds, seen from inside this
// shared library.
extern "C" __attribute__((visibility("default"))) int kvIconsProbeLibraryIcon() {
  const QIcon icon = kv::ui::libraryIcon();
  int sizes = 0;
  for (const QSize& size : icon.availableSizes())
    if (!icon.pixmap(size).isNull()) ++sizes;
  return sizes;
}

#else

#include <dlfcn.h>
#include <stdlib.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTest>
#include <filesystem>
#include <utility>
#include <vector>

using kv::ui::ToolbarImage;

// The test program's own copy of the resource, dropped and restored around
// the shared-library check.
static void dropOwnIconResource() { Q_CLEANUP_RESOURCE(icons); }
static void restoreOwnIconResource() { Q_INIT_RESOURCE(icons); }

namespace {

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

const std::vector<std::pair<const char*, ToolbarImage> > kToolbarImages = {
    {"encrypt", ToolbarImage::Encrypt},
    {"decrypt", ToolbarImage::Decrypt},
    {"wipe", ToolbarImage::Wipe},
    {"statistics", ToolbarImage::Statistics},
    {"preferences", ToolbarImage::Preferences},
    {"send", ToolbarImage::Send},
};

// Share of the pixels that are at least half opaque.
double coverage(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  int drawn = 0;
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(argb.pixel(x, y)) >= 128) ++drawn;
  return double(drawn) / (argb.width() * argb.height());
}

// A drawn image of the expected size: not blank, not a filled square.
void checkDrawn(const QImage& image, int size) {
  QVERIFY(!image.isNull());
  QCOMPARE(image.size(), QSize(size, size));
  QVERIFY(image.hasAlphaChannel());
  QCOMPARE(qAlpha(image.convertToFormat(QImage::Format_ARGB32).pixel(0, 0)), 0);
  const double drawn = coverage(image);
  QVERIFY2(drawn > 0.15, qPrintable(QString("only %1 of the pixels drawn").arg(drawn)));
  QVERIFY2(drawn < 0.95, qPrintable(QString("%1 of the pixels drawn").arg(drawn)));
}

}  // namespace

class IconsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void iconsHoldEverySize_data() {
    QTest::addColumn<bool>("program");
    QTest::newRow("library") << false;
    QTest::newRow("program") << true;
  }
  void iconsHoldEverySize() {
    QFETCH(bool, program);
    const QIcon icon = program ? kv::ui::programIcon() : kv::ui::libraryIcon();
    QVERIFY(!icon.isNull());
    for (int size : kIconSizes) {
      QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
      checkDrawn(icon.pixmap(QSize(size, size)).toImage(), size);
      if (QTest::currentTestFailed()) {
        qWarning("size %d", size);
        return;
      }
    }
  }

  void libraryAndProgramIconsDiffer() {
    QVERIFY(kv::ui::libraryIcon().pixmap(QSize(32, 32)).toImage() !=
            kv::ui::programIcon().pixmap(QSize(32, 32)).toImage());
  }

  // Each button has its own drawing, in a normal and a distinct hot form.
  void toolbarImages() {
    std::vector<QImage> normals;
    for (const auto& [name, image] : kToolbarImages) {
      const QImage normal = kv::ui::toolbarPixmap(image, false).toImage();
      const QImage hot = kv::ui::toolbarPixmap(image, true).toImage();
      checkDrawn(normal, 32);
      if (QTest::currentTestFailed()) {
        qWarning("toolbar image %s", name);
        return;
      }
      QVERIFY2(!hot.isNull(), name);
      QCOMPARE(hot.size(), QSize(32, 32));
      QVERIFY2(hot.convertToFormat(QImage::Format_ARGB32) != normal.convertToFormat(QImage::Format_ARGB32),
               name);
      QVERIFY2(coverage(hot) >= coverage(normal), name);
      for (const QImage& other : normals) QVERIFY2(other != normal, name);
      normals.push_back(normal);
    }
  }

  // kvui is a static library: a shared library built from it (as
  // libkvprocs.so is) must carry and register the drawings itself.
  void libraryIconFromASharedLibrary() {
    const QString path = QStringLiteral(":/kv/icons/library.svg");
    QVERIFY(QFile::exists(path));
    dropOwnIconResource();
    const bool gone = !QFile::exists(path);
    void* probe = ::dlopen(KV_ICONS_PROBE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    const QString loadError = probe == nullptr ? QString::fromLocal8Bit(::dlerror()) : QString();
    int sizes = -1;
    if (probe != nullptr) {
      auto* probeIcon = reinterpret_cast<int (*)()>(::dlsym(probe, "kvIconsProbeLibraryIcon"));
      if (probeIcon != nullptr) sizes = probeIcon();
      ::dlclose(probe);
    }
    restoreOwnIconResource();
    QVERIFY2(gone, "the drawings come from somewhere besides this program's copy");
    QVERIFY2(probe != nullptr, qPrintable(loadError));
    QCOMPARE(sizes, int(std::size(kIconSizes)));
  }
};

int main(int argc, char** argv) {
  // Qt wants a private runtime folder; the tests get their own.
  char runtime[] = "/tmp/kvui-runtime-XXXXXX";
  if (::mkdtemp(runtime) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  int result = 1;
  {
    QApplication app(argc, argv);
    IconsTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return result;
}

#include "icons_test.moc"

#endif
