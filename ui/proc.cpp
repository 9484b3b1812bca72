#include "ui/proc.h"

#include <QApplication>
#include <exception>
#include <string>
#include <vector>

#include "engine/proc/run_operation.h"
#include "ui/icons.h"
#include "ui/qt_host.h"

namespace {

bool ensureApplication() {
  if (QCoreApplication::instance() != nullptr)
    return qobject_cast<QApplication*>(QCoreApplication::instance());
  static int argc = 1;
  static char name[] = "korvessan";
  static char* argv[] = {name, nullptr};
  // Kept for the life of the process: destroying it while the library is
  // unloaded at exit would run Qt's teardown after its own statics.
  static QApplication* application = new QApplication(argc, argv);
  // Message boxes take the application's icon.
  QApplication::setWindowIcon(kv::ui::libraryIcon());
  return application != nullptr;
}

}  // namespace

extern "C" int Proc(const char* const* files, int op, std::uintptr_t owner) {
  try {
    // Widgets need a widget application; a caller with a plain core
    // application cannot be served.
    if (!ensureApplication()) return 2;
    std::vector<std::string> paths;
    for (const char* const* each = files; each != nullptr && *each != nullptr; ++each)
      paths.emplace_back(*each);
    kv::ui::QtHost host;
    return kv::RunOperation(host, paths, op, static_cast<kv::WindowRef>(owner));
  } catch (const std::exception&) {
    return 2;
  } catch (...) {
    return 2;
  }
}
