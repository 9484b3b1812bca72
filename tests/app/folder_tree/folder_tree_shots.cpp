// Draws the folder tree bar over a small made-up home folder, one branch open
// and a folder selected, into a PNG file in the folder given as argv[1].

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTreeView>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/folder_tree/folder_tree_bar.h"

namespace {

// Returns the first row under `parent` whose column-0 text equals `name`, or an invalid index when
// none matches.
QModelIndex childNamed(QAbstractItemModel* model, const QModelIndex& parent, const QString& name) {
  for (int row = 0; row < model->rowCount(parent); ++row) {
    const QModelIndex index = model->index(row, 0, parent);
    if (index.data().toString() == name) return index;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvapp_folder_tree_shots OUTPUT_DIR\n");
    return 2;
  }
  // mkdtemp fills in the X's in place, so the name must be a writable array.
  char scratch[] = "/tmp/kvtree-shots-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 1;
  const std::string dir = scratch;
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  const std::string home = dir + "/alice";
  // .cache/fonts is hidden, so the bar leaves it out by default.
  for (const char* folder : {"Documents/Invoices 2025", "Documents/Letters/Bank", "Documents/Tax returns",
                             "Documents/Übersetzungen", "Downloads", "Music/Live", "Pictures/Holidays",
                             "Pictures/Family", "Projects/website/css", "Videos", ".cache/fonts"}) {
    std::filesystem::create_directories(home + "/" + folder);
  }
  // Files give the bar entries to skip, since only folders are listed.
  std::ofstream(home + "/Documents/notes.txt") << "notes";
  std::ofstream(home + "/todo.txt") << "todo";

  int result = 0;
  {
    QApplication app(argc, argv);
    const QString outputDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outputDir);

    // The bar docked on the left of a window, as the main window shows it.
    QMainWindow window;
    auto* bar = new kv::app::FolderTreeBar(&window, QString::fromStdString(home));
    window.addDockWidget(Qt::LeftDockWidgetArea, bar);
    auto* list = new QWidget;
    list->setAutoFillBackground(true);
    list->setBackgroundRole(QPalette::Base);
    window.setCentralWidget(list);
    window.resize(460, 340);
    window.resizeDocks({bar}, {225}, Qt::Horizontal);
    window.show();
    // Lets the window lay out and show before the tree is searched.
    QApplication::processEvents();

    auto* tree = bar->findChild<QTreeView*>("104");
    QAbstractItemModel* model = tree->model();
    // Row 0 at the top level is the home folder and row 1 is "/".
    const QModelIndex documents = childNamed(model, model->index(0, 0), "Documents");
    tree->expand(documents);
    // Expanding Documents first reads its children, so "Letters" can be found.
    tree->setCurrentIndex(childNamed(model, documents, "Letters"));
    QApplication::processEvents();

    const QString path = outputDir + "/folder_tree_bar.png";
    // grab renders the whole window, dock and central widget, and save picks PNG from the
    // extension.
    const bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    result = saved ? 0 : 1;
  }
  // Removal errors are ignored, so the exit code depends only on the save.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return result;
}
