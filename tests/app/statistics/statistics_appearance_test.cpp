// The statistics sheet as a screen reader, a dark desktop and a small
// screen (1366x768 at scale 1 and 2, from the test's platform
// configuration) see it.

#include <stdlib.h>

#include <QApplication>
#include <QChartView>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <random>

#include "app/statistics/stat_page.h"
#include "shared/byte_statistics.h"
#include "tests/ui/accessibility_check.h"
#include "tests/ui/dark_palette.h"

namespace {

kv::ByteStatistics someStatistics() {
  // 4096 bytes drawn from a fixed-seed generator, so every run counts the same statistics.
  std::string bytes(4096, '\0');
  std::mt19937 generator(20261216);
  // Only the generator's low byte is kept.
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  kv::ByteStatistics statistics;
  kv::countByteStatistics(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), statistics);
  return statistics;
}

}  // namespace

class StatisticsAppearanceTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void bothPagesSpeak() {
    const kv::ByteStatistics statistics = someStatistics();
    // Every test calls OnInitDialog before show.
    kv::app::StatPage sheet("File statistics: noise.bin", statistics, nullptr);
    sheet.OnInitDialog();
    sheet.show();
    QStringList faults;
    // Each tab is made current in turn before checking, and each fault is prefixed with that tab's
    // text.
    for (int page = 0; page < sheet.tabs()->count(); ++page) {
      sheet.tabs()->setCurrentIndex(page);
      for (const QString& fault : kv::test::accessibilityFaults(sheet))
        faults << sheet.tabs()->tabText(page) + ": " + fault;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
  }

  void fitsTheScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Logical size times the pixel ratio must give 1366x768, so the test fails at once if the
    // platform configuration differs.
    QCOMPARE(screen->geometry().size() * screen->devicePixelRatio(), QSize(1366, 768));
    const kv::ByteStatistics statistics = someStatistics();
    kv::app::StatPage sheet("File statistics: noise.bin", statistics, nullptr);
    sheet.OnInitDialog();
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // Available geometry leaves out areas the desktop reserves, and it is compared with the sheet
    // in logical pixels.
    const QSize room = screen->availableGeometry().size();
    QVERIFY2(sheet.width() <= room.width() && sheet.height() <= room.height(),
             qPrintable(QString("%1x%2").arg(sheet.width()).arg(sheet.height())));
  }

  // Last: it leaves the application dark.
  void chartsAreDarkInADarkPalette_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("chart");
    QTest::newRow("bits") << 0 << "1085";
    QTest::newRow("zeros and ones") << 0 << "1097";
    QTest::newRow("bytes") << 1 << "1102";
  }
  void chartsAreDarkInADarkPalette() {
    QFETCH(int, page);
    QFETCH(QString, chart);
    kv::test::useDarkPalette();
    const kv::ByteStatistics statistics = someStatistics();
    kv::app::StatPage sheet("File statistics: noise.bin", statistics, nullptr);
    sheet.OnInitDialog();
    sheet.show();
    sheet.tabs()->setCurrentIndex(page);
    // Lets the newly selected tab lay out and paint before its chart is grabbed.
    QApplication::processEvents();
    // The chart is found by its object name.
    auto* view = sheet.findChild<QChartView*>(chart);
    QVERIFY(view != nullptr);
    // More than 60% of the grabbed chart's image must count as dark.
    const double share = kv::test::darkShare(view->grab().toImage());
    QVERIFY2(share > 0.6, qPrintable(QString("%1 dark").arg(share)));
  }
};

int main(int argc, char** argv) {
  // Qt wants a private runtime folder; the tests get their own.
  char runtime[] = "/tmp/kvapp-runtime-XXXXXX";
  if (::mkdtemp(runtime) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  int result = 1;
  {
    QApplication app(argc, argv);
    StatisticsAppearanceTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return result;
}

#include "statistics_appearance_test.moc"
