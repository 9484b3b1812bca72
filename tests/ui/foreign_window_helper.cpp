// Another program's window for the foreign owner test: shows a plain window
// on the X server named by DISPLAY, prints its native id on a line of its
// own once the server has it, and stays until it is stopped.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Owner of another process");
  window.resize(480, 320);
  window.show();
  QTimer::singleShot(0, &window, [&window] {
    QGuiApplication::sync();
    std::printf("%llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
  });
  return app.exec();
}
