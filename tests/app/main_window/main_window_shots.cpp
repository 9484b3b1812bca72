// Draws the program's main window, its splash picture and its About box
// into PNG files in the folder given as argv[1]: a made-up home folder with
// a few files listed in the Details style.

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMessageBox>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/commands/command_ids.h"
#include "app/file_list/file_list_view.h"
#include "app/main_window/main_window.h"
#include "app/main_window/splash_window.h"

namespace {

// Builds DIR/NAME.png, saves the picture there, and prints "wrote" or "FAILED" with the path;
// callers fold the result into ok, so any failed save makes the exit status 1.
bool save(const QPixmap& picture, const QString& dir, const char* name) {
  const QString path = dir + "/" + name + ".png";
  const bool saved = picture.save(path);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  // Without an output folder it prints the usage and returns 2 before any scratch folder is made.
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  char scratch[] = "/tmp/kvapp-shots-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so scratch then names the folder created here, which is
  // removed at the end.
  if (::mkdtemp(scratch) == nullptr) return 1;
  const std::string home = std::string(scratch) + "/alice";
  for (const char* folder :
       {"", "/Documents", "/Music", "/Pictures", "/.cache", "/runtime", "/config", "/data"}) {
    std::filesystem::create_directories(home + folder);
  }
  // The XDG base directory rules expect the runtime folder to be readable only by its owner; the
  // variables are set before QApplication so Qt sees them.
  std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  // Only the lengths matter: they become the sizes shown in the Details list, e.g. 1'254'880 bytes
  // for holiday.jpg.
  std::ofstream(home + "/Quarterly report.txt") << std::string(18'432, 'r');
  std::ofstream(home + "/quarterly report.kvp") << std::string(6'210, 'k');
  std::ofstream(home + "/holiday.jpg") << std::string(1'254'880, 'j');
  std::ofstream(home + "/notes.md") << "# notes\n";

  QApplication app(argc, argv);
  const QString output = QString::fromLocal8Bit(argv[1]);
  bool ok = true;
  {
    // The window lives in its own scope, so it is gone before the splash picture is drawn and the
    // scratch folder is removed.
    kv::app::MainWindow window(QString::fromStdString(home));
    window.resize(900, 560);
    window.show();
    // Lets the window lay itself out and paint before grab().
    QApplication::processEvents();
    ok &= save(window.grab(), output, "main_window");
    // The list's context menu, drawn while it is open.
    auto* details = window.findChild<QTreeView*>("fileListDetails");
    // Makes the first row current, so the menu opens for a file rather than for empty space.
    details->setCurrentIndex(details->model()->index(0, 0));
    // The timer is armed before the request is sent, so it fires while the menu is up; closing the
    // menu lets the request finish.
    QTimer::singleShot(100, [&] {
      if (QWidget* menu = QApplication::activePopupWidget()) {
        ok &= save(menu->grab(), output, "context_menu");
        menu->close();
      }
    });
    const QPoint at(60, 30);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, details->viewport()->mapToGlobal(at));
    QApplication::sendEvent(details->viewport(), &request);

    // The list goes back to Details after the icon shot, so the later shots show the report style
    // again.
    window.runCommand(kv::app::command::kLargeIcons);
    QApplication::processEvents();
    ok &= save(window.grab(), output, "main_window_icons");
    window.runCommand(kv::app::command::kDetails);

    // The About box, drawn once it is up.
    QTimer::singleShot(0, [&] {
      // The About box waits for an answer, so this timer is queued before kAbout; it finds the box
      // by its object name and accepts it.
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "aboutBox" && widget->isVisible()) {
          ok &= save(widget->grab(), output, "about_box");
          qobject_cast<QMessageBox*>(widget)->accept();
        }
      }
    });
    window.runCommand(kv::app::command::kAbout);

    // The first start's question about the file managers' menus.
    window.setMenuRegistration(QStringLiteral("/bin/true"), QStringLiteral("/nowhere/libkvprocs.so"));
    window.offerFileManagerMenus();
    QApplication::processEvents();
    ok &= save(window.grab(), output, "main_window_menu_offer");
  }
  ok &= save(kv::app::SplashWindow::picture(), output, "splash_window");
  // remove_all reports errors into `ignored` instead of throwing; the exit status depends only on
  // the saves.
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return ok ? 0 : 1;
}
