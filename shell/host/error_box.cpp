/*
 * Reports an error on standard error and, when DISPLAY or WAYLAND_DISPLAY is set and not empty,
 * also in a modal Qt warning box, creating a QApplication first if the process has none.
 */
#include "shell/host/error_box.h"

#include <stdlib.h>

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <cstdio>

namespace kv::shell {

void reportError(const std::string& message) {
  std::fprintf(stderr, "korvessan-shell: %s\n", message.c_str());
  const char* display = ::getenv("DISPLAY");
  const char* wayland = ::getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) return;
  // Static because QApplication needs argc and argv to stay valid for its lifetime, and it is
  // never deleted.
  static int argc = 1;
  static char name[] = "korvessan-shell";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Korvessan"), QString::fromStdString(message),
                  QMessageBox::Ok);
  box.exec();
}

}  // namespace kv::shell
