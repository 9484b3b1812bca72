// Draws both pages of the statistics window for a text file and for a file
// of random bytes into PNG files in the folder given as the argument;
// --dark draws them in a dark palette.

#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "app/statistics/stat_page.h"
#include "shared/byte_statistics.h"
#include "tests/ui/dark_palette.h"

namespace {

// Shows page `tab`, lets pending events run, grabs the sheet into `file` and prints "wrote" or
// "FAILED" with the path; the result tells `main` whether this picture was saved.
bool shoot(kv::app::StatPage& sheet, int tab, const QString& file) {
  sheet.tabs()->setCurrentIndex(tab);
  // Without this pass the tab switch and its layout may not be painted yet, so the grab would show
  // the page that was showing before.
  QApplication::processEvents();
  const bool saved = sheet.grab().save(file);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(file));
  return saved;
}

// Prose of a few kilobytes: letters, spaces, punctuation and line ends.
std::string someText() {
  // Appended whole until the text reaches at least 20000 bytes, so the result ends on a paragraph
  // break and is slightly longer than that.
  const std::string paragraph =
      "Quarterly report. Sales in the northern region grew by 12.5% over the last quarter, "
      "while costs stayed within the budget agreed in March. The new warehouse opened on time;\n"
      "its first shipments left on 3 June. Next steps: review supplier contracts, hire two drivers,\n"
      "and move the archive to the encrypted share before the audit.\n\n";
  std::string text;
  while (text.size() < 20000) text += paragraph;
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // Dark mode needs exactly two arguments with "--dark" first; in both forms the output folder is
  // the last argument.
  const bool dark = argc == 3 && std::strcmp(argv[1], "--dark") == 0;
  // Any other argument count, or three arguments without "--dark" first, gets the usage line and
  // status 2.
  if (argc != 2 && !dark) {
    std::fprintf(stderr, "usage: kvapp_statistics_shots [--dark] OUTPUT_DIR\n");
    return 2;
  }
  // mkdtemp replaces the trailing XXXXXX in place, and the folder is set as the runtime folder
  // before QApplication exists.
  char scratch[] = "/tmp/kvapp-statistics-shots-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 1;
  ::setenv("XDG_RUNTIME_DIR", scratch, 1);
  QApplication app(argc, argv);
  if (dark) kv::test::useDarkPalette();
  const QString out = QString::fromLocal8Bit(argv[argc - 1]);
  QDir().mkpath(out);

  const std::string text = someText();
  // One MiB of bytes from a fixed seed, so every run draws the same random sample and the same
  // pictures.
  std::string random(1 << 20, '\0');
  std::mt19937 generator(20261215);
  for (char& byte : random) byte = static_cast<char>(generator() & 0xFF);

  struct Sample {
    const char* caption;
    const std::string* content;
    const char* name;
  };
  const Sample samples[] = {{"File statistics: Quarterly report.txt", &text, "text"},
                            {"File statistics: backup.kvp", &random, "random"}};
  bool ok = true;
  for (const Sample& sample : samples) {
    kv::ByteStatistics statistics;
    kv::countByteStatistics(reinterpret_cast<const uint8_t*>(sample.content->data()), sample.content->size(),
                            statistics);
    kv::app::StatPage sheet(sample.caption, statistics, nullptr);
    sheet.OnInitDialog();
    sheet.show();
    ok &= shoot(sheet, 0, out + "/statistics_bits_" + sample.name + ".png");
    // The list as someone scrolled to the letters.
    sheet.tabs()->setCurrentIndex(1);
    // The list is found by its object name; if it is absent the shot is still taken, just
    // unscrolled.
    if (auto* list = sheet.findChild<QTreeWidget*>("1103")) {
      // Rows follow byte values, so row 97 at the top starts the view at the lowercase letters.
      list->scrollToItem(list->topLevelItem(97), QAbstractItemView::PositionAtTop);
    }
    ok &= shoot(sheet, 1, out + "/statistics_bytes_" + sample.name + ".png");
    sheet.hide();
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  // A single failed save makes the exit status 1.
  return ok ? 0 : 1;
}
