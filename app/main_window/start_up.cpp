#include "app/main_window/start_up.h"

#include <QApplication>
#include <QDir>

#include "app/main_window/main_window.h"
#include "app/main_window/menu_registration.h"
#include "app/main_window/splash_window.h"
#include "engine/job/operation_code.h"
#include "ui/proc.h"

namespace kv::app {

int startProgram(int argc, char** argv) {
  // The toolkit has taken its own options out of argv; a remaining argument
  // is a file, passed on byte for byte as given. There is no file manager
  // window to own the dialogs: they stand alone.
  if (argc > 1) {
    const char* files[] = {argv[1], nullptr};
    return Proc(files, DecryptWithPassword, 0) == 0 ? 0 : 1;
  }
  // The first start offers the file managers' menus (see menu_registration).
  offerFileManagerMenus(registrationToolPath(), engineLibraryPath(), menuOfferMarkerPath());
  MainWindow window(QDir::homePath());
  window.show();
  SplashWindow::show(&window);
  return QApplication::exec();
}

}  // namespace kv::app
