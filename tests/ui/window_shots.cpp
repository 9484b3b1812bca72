// Draws every window of the engine library into PNG files, each filled as a
// person would see it in use: scripts/shots runs it on the offscreen
// platform; --dark draws them in a dark palette.

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/dialogs/user_key_dialogs.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/proc/run_operation.h"
#include "tests/ui/dark_palette.h"
#include "tests/ui/engine_windows.h"
#include "ui/dialog_view.h"
#include "ui/qt_host.h"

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

// Draws the next modal box as `name` and closes it (as No, or OK).
void shootNextBox(const char* name, bool& ok) {
  QTimer::singleShot(0, [name, &ok] {
    QWidget* box = QApplication::activeModalWidget();
    ok &= box != nullptr && save(*box, name);
    if (box != nullptr) box->close();
  });
}

// The boxes that guard a person's files, as the engine shows them: the
// wipe's question, and the user-key dialog's refusal of a key nobody chose.
bool shootGuardBoxes(const std::string& dir) {
  bool ok = true;
  kv::ui::QtHost host;
  std::vector<std::string> files;
  for (const char* name : {"Quarterly report.txt", "holiday.jpg", "notes.md"}) {
    files.push_back(dir + "/" + name);
    std::ofstream(files.back()) << "kept";
  }
  shootNextBox("wipe_question", ok);
  kv::RunOperation(host, files, kv::Wipe, 0);
  {
    kv::KeyMaterial keys;
    kv::JobSettings job(14);
    kv::EncryptUserKeyDialog model(0, &keys, &job, files.front(), 1);
    kv::ui::DialogView view(model, nullptr);
    view.prepare(host);
    view.show();
    shootNextBox("user_key_refused", ok);
    if (auto* button = view.findChild<QPushButton*>("1")) button->click();  // OK with no key
  }
  return ok;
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
  ok &= shootGuardBoxes(dir);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return ok ? 0 : 1;
}
