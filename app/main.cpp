// The program korvessan: a file-browser window over the engine library.

#include <QApplication>

#include "app/main_window/start_up.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("korvessan");
  return kv::app::startProgram(argc, argv);
}
