// The program korvessan: a file-browser window over the engine library.

#include <QApplication>

#include "app/main_window/start_up.h"

int main(int argc, char** argv) {
  // Help and version need no display.
  if (const std::optional<int> status = kv::app::answerWithoutWindow(argc, argv)) return *status;
  QApplication application(argc, argv);
  QApplication::setApplicationName("korvessan");
  return kv::app::startProgram(argc, argv);
}
