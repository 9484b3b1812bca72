// Draws the file list into PNG files in the folder given as argv[1]: a
// made-up folder in the Details style, sorted by size, one file selected.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/file_list/file_list_view.h"

namespace {

// Creates or empties the file and gives it its length with ftruncate, so even the 700-megabyte
// entry writes no data. Both file times are then set to `modified` in whole seconds. If the open
// fails, the helper returns quietly and that file is simply missing from the shots.
void makeFile(const std::string& path, std::int64_t size, const QDateTime& modified) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  if (fd < 0) return;
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) std::perror(path.c_str());
  ::close(fd);
  // utimes takes the access time first and the modification time second. Both get the same moment,
  // so the Modified column shows exactly the time in the table.
  const timeval times[2] = {{static_cast<time_t>(modified.toSecsSinceEpoch()), 0},
                            {static_cast<time_t>(modified.toSecsSinceEpoch()), 0}};
  ::utimes(path.c_str(), times);
}

// Runs pending events first, so layout and painting left over from the last style change are done
// before grab renders the window. Prints one "wrote" or "FAILED" line per PNG and returns whether
// the save worked.
bool save(QWidget& window, const QString& dir, const char* name) {
  QApplication::processEvents();
  const QString path = dir + "/" + name + ".png";
  const bool saved = window.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  // mkdtemp replaces the trailing X's in place, so `scratch` then names the new folder. Both the
  // runtime folder and the made-up Documents folder live under it.
  char scratch[] = "/tmp/kvapp-shots-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 1;
  // Qt wants a private runtime folder.
  const std::string runtime = std::string(scratch) + "/runtime";
  std::filesystem::create_directory(runtime);
  // owner_all replaces the permissions rather than adding to them, leaving the runtime folder at
  // owner-only 0700.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  QApplication app(argc, argv);
  const QString output = QString::fromLocal8Bit(argv[1]);
  const std::string folder = std::string(scratch) + "/Documents";
  std::filesystem::create_directory(folder);
  const struct {
    const char* name;
    std::int64_t size;
    QDateTime modified;
  } files[] = {
      {"Annual report 2024.pdf", 2457600, QDateTime(QDate(2025, 2, 14), QTime(16, 42))},
      {"budget.xlsx", 48213, QDateTime(QDate(2025, 3, 3), QTime(9, 15))},
      {"Holiday photos.zip", 734003200, QDateTime(QDate(2024, 8, 30), QTime(21, 7))},
      {"notes.txt", 1204, QDateTime(QDate(2025, 3, 11), QTime(8, 5))},
      {"Project plan.kvp", 51380, QDateTime(QDate(2025, 3, 10), QTime(17, 58))},
      {"README.MD", 612, QDateTime(QDate(2023, 11, 2), QTime(12, 0))},
  };
  // Every file exists before showFolder runs, so the first listing already holds all six.
  for (const auto& file : files) makeFile(folder + "/" + file.name, file.size, file.modified);

  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* list = new kv::app::FileListView(&window);
  layout->addWidget(list);
  window.resize(540, 200);
  window.show();
  list->showFolder(QString::fromStdString(folder));
  auto* view = list->findChild<QTreeView*>("fileListDetails");
  QHeaderView* header = view->header();
  // Clicks 10 pixels into the second header section. On a fresh listing the first click sorts
  // ascending, so the rows run from the 612-byte README.MD up to the 734003200-byte zip.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
  // The row is found by name after the sort, because row order now follows size.
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    const QModelIndex index = view->model()->index(row, 0);
    if (index.data().toString() == "Project plan.kvp") {
      view->selectionModel()->setCurrentIndex(
          index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
  }
  view->setFocus();
  // `save(...) && ok` calls save before testing ok, so every shot is still attempted after one
  // fails; ok ends false if any failed.
  bool ok = save(window, output, "file_list_details");
  list->setListStyle(kv::app::ListStyle::Icon);
  ok = save(window, output, "file_list_large_icons") && ok;
  list->setListStyle(kv::app::ListStyle::SmallIcon);
  ok = save(window, output, "file_list_small_icons") && ok;
  list->setListStyle(kv::app::ListStyle::List);
  ok = save(window, output, "file_list_list") && ok;
  std::error_code ignored;
  // The error_code overload never throws, so a failed cleanup does not change the exit status,
  // which reflects only the saves.
  std::filesystem::remove_all(scratch, ignored);
  return ok ? 0 : 1;
}
