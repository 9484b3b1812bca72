// Draws every window of the engine library into PNG files, each filled as a
// person would see it in use: scripts/shots runs it on the offscreen
// platform; --dark draws them in a dark palette.

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/ui/dark_palette.h"
#include "tests/ui/engine_windows.h"

namespace {

QString outputDir;

bool save(QWidget& window, const char* name) {
  window.adjustSize();
  window.show();
  QApplication::processEvents();
  const QString path = outputDir + "/" + name + ".png";
  const bool saved = window.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  window.hide();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  const bool dark = argc == 3 && std::strcmp(argv[1], "--dark") == 0;
  if (argc != 2 && !dark) {
    std::fprintf(stderr, "usage: window_shots [--dark] OUTPUT_DIR\n");
    return 2;
  }
  char scratch[] = "/tmp/kvshots-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 1;
  const std::string dir = scratch;
  ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  QApplication app(argc, argv);
  if (dark) kv::test::useDarkPalette();
  outputDir = QString::fromLocal8Bit(argv[argc - 1]);
  QDir().mkpath(outputDir);

  bool ok = true;
  kv::test::visitEngineWindows(dir, [&ok](QWidget& window, const char* name) { ok &= save(window, name); });
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return ok ? 0 : 1;
}
