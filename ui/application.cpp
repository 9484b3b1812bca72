#include "ui/application.h"

#include <QApplication>

#include "ui/icons.h"

namespace kv::ui {

bool ensureApplication() {
  if (QCoreApplication::instance() != nullptr)
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  static int argc = 1;
  static char name[] = "korvessan";
  static char* argv[] = {name, nullptr};
  // Kept for the life of the process: destroying it while the library is
  // unloaded at exit would run Qt's teardown after its own statics.
  static QApplication* application = new QApplication(argc, argv);
  // Message boxes take the application's icon.
  QApplication::setWindowIcon(libraryIcon());
  return application != nullptr;
}

}  // namespace kv::ui
