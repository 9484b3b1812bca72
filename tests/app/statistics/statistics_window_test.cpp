// The file statistics window through real widgets: the figures, texts,
// charts and list of both pages for files of known content, page switching,
// and files that cannot be shown.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractBarSeries>
#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLegend>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/statistics/statistics_window.h"
#include "tests/ui/ui_test_support.h"

using kv::test::ScratchFolder;
using kv::test::writeWhole;

namespace {

// What one page showed: every text control by id, the chart bars, the list.
struct PageView {
  std::map<int, QString> texts;
  std::map<int, std::vector<std::vector<double>>> charts;  // id -> bar sets -> values
  std::map<int, QStringList> chartSetLabels;
  std::map<int, bool> legends;
  std::vector<std::array<QString, 2>> listRows;
  std::vector<int> listData;
};

PageView capture(QWidget* page) {
  PageView view;
  for (QLabel* label : page->findChildren<QLabel*>()) {
    bool isId = false;
    const int id = label->objectName().toInt(&isId);
    if (isId) view.texts[id] = label->text();
  }
  for (QChartView* chartView : page->findChildren<QChartView*>()) {
    const int id = chartView->objectName().toInt();
    view.legends[id] = chartView->chart()->legend()->isVisible();
    for (QAbstractSeries* series : chartView->chart()->series()) {
      for (QBarSet* set : static_cast<QAbstractBarSeries*>(series)->barSets()) {
        std::vector<double> values;
        for (int i = 0; i < set->count(); ++i) values.push_back(set->at(i));
        view.charts[id].push_back(values);
        view.chartSetLabels[id] << set->label();
      }
    }
  }
  if (auto* list = page->findChild<QTreeWidget*>("1103")) {
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
      QTreeWidgetItem* item = list->topLevelItem(row);
      view.listRows.push_back({item->text(0), item->text(1)});
      view.listData.push_back(item->data(0, Qt::UserRole).toInt());
    }
  }
  return view;
}

// What the person saw while the statistics command ran.
struct Seen {
  bool sheetShown = false;
  QString caption;
  QStringList tabs;
  int activeTab = -1;
  PageView bits;   // as first shown
  PageView bytes;  // after choosing its tab
  bool waitCursorOverSheet = false;
  QStringList messages;
};

void clickTab(QTabWidget* tabs, int index) {
  QTabBar* bar = tabs->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// Runs the statistics command on `path`: answers every message box and
// keeps its caption and text; when the sheet shows, runs `onSheet` on it
// (by default: records both pages, choosing the Bytes tab on the way) and
// closes it.
using SheetAction = std::function<void(QWidget*, Seen&)>;

void recordBothPages(QWidget* sheet, Seen& seen) {
  seen.caption = sheet->windowTitle();
  auto* tabs = sheet->findChild<QTabWidget*>("pages");
  for (int i = 0; i < tabs->count(); ++i) seen.tabs << tabs->tabText(i);
  seen.activeTab = tabs->currentIndex();
  seen.bits = capture(sheet->findChild<QWidget*>("page153"));
  clickTab(tabs, 1);
  seen.bytes = capture(sheet->findChild<QWidget*>("page152"));
}

Seen runCommand(const std::string& path, const SheetAction& onSheet = recordBothPages) {
  Seen seen;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&seen, &onSheet] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen.messages << box->windowTitle() + "|" + box->text();
      box->accept();
    } else if (modal->objectName() == "statPage" && !seen.sheetShown) {
      seen.sheetShown = true;
      seen.waitCursorOverSheet = QApplication::overrideCursor() != nullptr;
      onSheet(modal, seen);
      static_cast<QDialog*>(modal)->reject();
    }
  });
  poll.start();
  kv::app::showFileStatistics(nullptr, path);
  return seen;
}

struct Counts {
  std::array<uint64_t, 256> bytes{};
  std::array<uint64_t, 8> bits{};
  uint64_t length = 0;
};

Counts countsOf(const std::string& content) {
  Counts c;
  c.length = content.size();
  for (const char ch : content) {
    const auto b = static_cast<uint8_t>(ch);
    ++c.bytes[b];
    for (int k = 0; k < 8; ++k) c.bits[k] += (b >> k) & 1;
  }
  return c;
}

// `n` bytes of each value: values below `high` get `up`, the next `low`
// values get `down`, the rest `even`.
std::string spread(int high, int up, int low, int down, int even) {
  std::string content;
  for (int v = 0; v < 256; ++v) {
    const int n = v < high ? up : v < high + low ? down : even;
    content.append(static_cast<size_t>(n), static_cast<char>(v));
  }
  return content;
}

const int kBitCountIds[8] = {1094, 1093, 1092, 1091, 1090, 1089, 1088, 1095};
const int kBitPercentIds[8] = {1108, 1107, 1106, 1105, 1104, 1103, 1102, 1096};

}  // namespace

class StatisticsWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void figuresOfKnownFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("bytesTexts");    // 1104 .. 1111
    QTest::addColumn<QStringList>("bitPercents");   // bit 0 .. bit 7
    QTest::addColumn<QStringList>("zeroOneTexts");  // 1098, 1099, 1100, 1101

    const QString notRandom = "The file content is almost certainly not random.";
    std::string everyValue;
    for (int v = 0; v < 256; ++v) everyValue += static_cast<char>(v);
    QTest::newRow("every value once") << QByteArray::fromStdString(everyValue)
                                      << QStringList{"256", "256", "1.", "1.", "1", "0.", "99.99%", notRandom}
                                      << QStringList(8, "50.") << QStringList{"1024", "1024", "50.", "50."};
    QTest::newRow("1000 bytes 0xFF") << QByteArray(1000, '\xFF')
                                     << QStringList{"1000", "1",      "3.9062", "1000.",
                                                    "1000", "31.561", "0.01%",  notRandom}
                                     << QStringList(8, "100.") << QStringList{"0", "8000", "0.", "100."};
    // 4096 bytes, E = 16: X = 16 d^2 for 128 values at 16 + 4 and 128 at
    // 16 - 4 (X = 256, u = 0.066); X = 287.5 and 303.1 for 92 and 97 values
    // each at 16 + 5 and 16 - 5 (u = 1.42 and 2.06).
    QTest::newRow("random") << QByteArray::fromStdString(spread(128, 20, 128, 12, 16))
                            << QStringList{"4096",   "256",
                                           "16.",    "16.",
                                           "20",     "1.",
                                           "50.00%", "The file content is almost certainly random."}
                            << QStringList{"50.", "50.", "50.", "50.", "50.", "50.", "50.", "37.5"}
                            << QStringList{"16896", "15872", "51.562", "48.438"};
    QTest::newRow("almost suspect") << QByteArray::fromStdString(spread(92, 21, 92, 11, 16))
                                    << QStringList{"4096",   "256",
                                                   "16.",    "16.",
                                                   "21",     "1.0597",
                                                   "10.00%", "The file content is almost suspect."}
                                    << QStringList{"50.", "50.",   "49.512", "50.",
                                                   "50.", "47.07", "49.023", "43.164"}
                                    << QStringList{"16844", "15924", "51.404", "48.596"};
    QTest::newRow("suspect") << QByteArray::fromStdString(spread(97, 21, 97, 11, 16))
                             << QStringList{"4096", "256",    "16.",   "16.",
                                            "21",   "1.0882", "2.50%", "The file content is suspect."}
                             << QStringList{"49.878", "50.", "50.", "50.", "50.", "46.338", "50.", "41.943"}
                             << QStringList{"16869", "15899", "51.48", "48.52"};
    QTest::newRow("empty") << QByteArray() << QStringList{"0", "0", "0.", "0.", "0", "0.", "", ""}
                           << QStringList(8, "0.") << QStringList{"0", "0", "0.", "0."};
  }

  // Both pages show the expected figures and texts; the charts and the list
  // hold every count of the file.
  void figuresOfKnownFiles() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, bytesTexts);
    QFETCH(QStringList, bitPercents);
    QFETCH(QStringList, zeroOneTexts);
    ScratchFolder scratch;
    const std::string path = scratch.path("sample.bin");
    writeWhole(path, content.toStdString());
    const Counts counts = countsOf(content.toStdString());

    const Seen seen = runCommand(path);
    QVERIFY(seen.sheetShown);
    QCOMPARE(seen.messages, QStringList());
    QCOMPARE(seen.caption, QString("File statistics: sample.bin"));
    QCOMPARE(seen.tabs, (QStringList{"Bits", "Bytes"}));
    QCOMPARE(seen.activeTab, 0);
    QVERIFY(!seen.waitCursorOverSheet);
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // Bits page.
    for (int k = 0; k < 8; ++k) {
      QCOMPARE(seen.bits.texts.at(kBitCountIds[k]), QString::number(counts.bits[k]));
      QCOMPARE(seen.bits.texts.at(kBitPercentIds[k]), bitPercents[k]);
    }
    const int zeroOneIds[4] = {1098, 1099, 1100, 1101};
    for (int i = 0; i < 4; ++i) QCOMPARE(seen.bits.texts.at(zeroOneIds[i]), zeroOneTexts[i]);
    std::vector<double> bitBars(counts.bits.begin(), counts.bits.end());
    QCOMPARE(seen.bits.charts.at(1085), std::vector<std::vector<double>>{bitBars});
    QCOMPARE(seen.bits.legends.at(1085), false);
    QCOMPARE(seen.bits.chartSetLabels.at(1097), (QStringList{"0", "1"}));
    QCOMPARE(seen.bits.charts.at(1097),
             (std::vector<std::vector<double>>{{zeroOneTexts[0].toDouble()}, {zeroOneTexts[1].toDouble()}}));
    QCOMPARE(seen.bits.legends.at(1097), true);

    // Bytes page.
    for (int i = 0; i < 8; ++i) QCOMPARE(seen.bytes.texts.at(1104 + i), bytesTexts[i]);
    std::vector<double> byteBars(counts.bytes.begin(), counts.bytes.end());
    QCOMPARE(seen.bytes.charts.at(1102), std::vector<std::vector<double>>{byteBars});
    QCOMPARE(seen.bytes.listRows.size(), size_t{256});
    for (int v = 0; v < 256; ++v) {
      QCOMPARE(seen.bytes.listRows[v][1], QString::number(counts.bytes[v]));
      QCOMPARE(seen.bytes.listData[v], v);
    }
  }

  // The list's first column: the value, three spaces and its character;
  // bytes without a printable character end after the spaces.
  void listRowTexts() {
    ScratchFolder scratch;
    const std::string path = scratch.path("letters.txt");
    writeWhole(path, "Hello");
    const Seen seen = runCommand(path);
    QVERIFY(seen.sheetShown);
    const std::vector<std::array<QString, 2>>& rows = seen.bytes.listRows;
    QCOMPARE(rows.size(), size_t{256});
    QCOMPARE(rows[0][0], QString("0   "));
    QCOMPARE(rows[10][0], QString("10   "));
    QCOMPARE(rows[32][0], QString("32    "));
    QCOMPARE(rows[72][0], QString("72   H"));
    QCOMPARE(rows[108][0], QString("108   l"));
    QCOMPARE(rows[108][1], QString("2"));
    QCOMPARE(rows[127][0], QString("127   "));
    QCOMPARE(rows[233][0], QString("233   ") + QChar(0xE9));
    QCOMPARE(rows[255][0], QString("255   ") + QChar(0xFF));
  }

  // Only the active page is filled; each activation fills it anew.
  void switchingPagesRefillsThem() {
    ScratchFolder scratch;
    const std::string path = scratch.path("x.bin");
    writeWhole(path, std::string(300, 'a'));
    std::vector<QString> lengthShown;  // 1104 after each activation of Bytes
    std::vector<QString> onesShown;    // 1099 after each activation of Bits
    std::vector<int> rowsShown;
    QString bytesBeforeFirstVisit = "unset";
    const Seen seen = runCommand(path, [&](QWidget* sheet, Seen&) {
      auto* tabs = sheet->findChild<QTabWidget*>("pages");
      auto* length = sheet->findChild<QLabel*>("1104");
      auto* ones = sheet->findChild<QLabel*>("1099");
      auto* list = sheet->findChild<QTreeWidget*>("1103");
      bytesBeforeFirstVisit = length->text();
      for (int round = 0; round < 2; ++round) {
        ones->setText("stale");
        length->setText("stale");
        clickTab(tabs, 1);
        lengthShown.push_back(length->text());
        rowsShown.push_back(list->topLevelItemCount());
        clickTab(tabs, 0);
        onesShown.push_back(ones->text());
      }
    });
    QVERIFY(seen.sheetShown);
    QCOMPARE(bytesBeforeFirstVisit, QString());
    // 'a' (0x61) has bits 0, 5 and 6 set: 3 x 300 ones.
    QCOMPARE(lengthShown, (std::vector<QString>{"300", "300"}));
    QCOMPARE(onesShown, (std::vector<QString>{"900", "900"}));
    QCOMPARE(rowsShown, (std::vector<int>{256, 256}));
  }

  void filesThatCannotBeShown_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing"
                             << "No such file or directory.";
    QTest::newRow("folder") << "folder"
                            << "It is not a regular file (a folder, pipe, device or socket).";
    QTest::newRow("fifo") << "fifo"
                          << "It is not a regular file (a folder, pipe, device or socket).";
  }

  // A message names the file and the reason; no sheet opens, and a FIFO
  // with no writer does not hold the window.
  void filesThatCannotBeShown() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    ScratchFolder scratch;
    const std::string path = scratch.path("target");
    if (kind == "folder") ::mkdir(path.c_str(), 0700);
    if (kind == "fifo") QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    const Seen seen = runCommand(path);
    QVERIFY(!seen.sheetShown);
    QCOMPARE(seen.messages, QStringList{QString("Korvessan|Cannot show the statistics of \"%1\":\n%2")
                                            .arg(QString::fromStdString(path), reason)});
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  // Counting runs beside the window: events go on, a long count gets a
  // progress window with Cancel, and Cancel opens no sheet.
  void aLongCountKeepsTheWindowAliveAndCanBeCancelled() {
    ScratchFolder scratch;
    const std::string path = scratch.path("huge");
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::ftruncate(fd, off_t{16} << 30), 0);  // sparse: 16 GiB of zeros, no disk
    ::close(fd);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    bool cancelled = false;
    kv::test::whenModalShown("statisticsProgress", [&cancelled](QWidget* widget) {
      for (QPushButton* button : widget->findChildren<QPushButton*>()) {
        if (button->text() == "Cancel") {
          button->click();
          cancelled = true;
        }
      }
    });
    const Seen seen = runCommand(path);
    QVERIFY(cancelled);
    QVERIFY(!seen.sheetShown);
    QVERIFY(seen.messages.isEmpty());
    QVERIFY2(ticks >= 20, qPrintable(QString("%1 timer ticks").arg(ticks)));
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  // A file whose length does not match what was read (here a kernel file
  // that reports no length) is shown with the bytes read, after a message.
  void lengthThatDoesNotMatchTheBytesRead() {
    const std::string path = "/proc/version";
    const std::string content = kv::test::readWhole(path);
    if (content.empty()) QSKIP("no /proc/version here");
    const Seen seen = runCommand(path);
    QVERIFY(seen.sheetShown);
    QCOMPARE(seen.messages.size(), 1);
    QVERIFY2(seen.messages[0].startsWith("Korvessan|The file \"/proc/version\" changed while it was read"),
             qPrintable(seen.messages[0]));
    QVERIFY(
        seen.messages[0].contains(QString("its length was 0 bytes, %1 bytes were read").arg(content.size())));
    QCOMPARE(seen.bytes.texts.at(1104), QString::number(content.size()));
    const Counts counts = countsOf(content);
    uint64_t ones = 0;
    for (const uint64_t bits : counts.bits) ones += bits;
    QCOMPARE(seen.bits.texts.at(1098), QString::number(8 * content.size() - ones));
  }
};

int main(int argc, char** argv) {
  // Qt wants a private runtime folder; the tests get their own.
  char runtime[] = "/tmp/kvapp-statistics-runtime-XXXXXX";
  if (::mkdtemp(runtime) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  QApplication app(argc, argv);
  StatisticsWindowTest test;
  const int result = QTest::qExec(&test, argc, argv);
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return result;
}

#include "statistics_window_test.moc"
