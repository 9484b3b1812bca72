// Draws every window of the engine library into PNG files, each filled as a
// person would see it in use: scripts/shots runs it on the offscreen
// platform.

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/dialogs/find_key_dialog.h"
#include "engine/dialogs/options_page.h"
#include "engine/dialogs/passphrase_dialogs.h"
#include "engine/dialogs/user_key_dialogs.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/settings/settings.h"
#include "ui/dialog_view.h"
#include "ui/progress_dialog.h"
#include "ui/property_sheet_view.h"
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

void type(QWidget& window, int id, const char* text) {
  auto* edit = window.findChild<QLineEdit*>(QString::number(id));
  if (edit == nullptr) return;
  edit->setFocus();
  QTest::keyClicks(edit, text);
}

void click(QWidget& window, int id) {
  if (auto* button = window.findChild<QPushButton*>(QString::number(id))) button->click();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_shots OUTPUT_DIR\n");
    return 2;
  }
  char scratch[] = "/tmp/kvshots-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 1;
  const std::string dir = scratch;
  ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  QApplication app(argc, argv);
  outputDir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(outputDir);

  const std::string plain = dir + "/Quarterly report.txt";
  std::ofstream(plain) << "figures";
  const std::string encrypted = dir + "/quarterly report.kvp";
  std::ofstream(encrypted) << std::string("\x02\x00 not really encrypted", 23);
  const std::string userKeyFile = dir + "/plans.kvp";
  std::ofstream(userKeyFile) << std::string("\x0E\x05 not really encrypted", 23);

  kv::ui::QtHost host;
  bool ok = true;
  {
    kv::KeyMaterial keys;
    kv::JobSettings job(2);
    kv::EncryptPassphraseDialog model(0, &keys, &job, plain, 1);
    kv::ui::DialogView view(model, nullptr);
    view.prepare(host);
    type(view, 1002, "my secret words");
    type(view, 1003, "my secret words");
    ok &= save(view, "encrypt_passphrase");
  }
  {
    kv::KeyMaterial keys;
    kv::JobSettings job(2);
    kv::DecryptPassphraseDialog model(0, &keys, &job, encrypted);
    kv::ui::DialogView view(model, nullptr);
    view.prepare(host);
    type(view, 1002, "my secret words");
    ok &= save(view, "decrypt_passphrase");
  }
  {
    kv::KeyMaterial keys;
    kv::JobSettings job(14);
    kv::EncryptUserKeyDialog model(0, &keys, &job, plain, 1);
    kv::ui::DialogView view(model, nullptr);
    view.prepare(host);
    click(view, 1056);  // Generate
    ok &= save(view, "encrypt_user_key");
  }
  {
    kv::KeyMaterial keys;
    kv::JobSettings job(14);
    kv::DecryptUserKeyDialog model(0, &keys, &job, userKeyFile, 1);
    kv::ui::DialogView view(model, nullptr);
    view.prepare(host);
    ok &= save(view, "decrypt_user_key");
  }
  {
    kv::FindKeyDialog model(0, userKeyFile);
    kv::ui::DialogView view(model, nullptr);
    view.prepare(host);
    ok &= save(view, "find_key");
  }
  {
    kv::OptionsPage sheet("Preferences", plain, 1, 0);
    kv::ui::PropertySheetView view(sheet, nullptr);
    view.prepare(host);
    ok &= save(view, "preferences_encryption");
    view.tabs()->setCurrentIndex(1);
    ok &= save(view, "preferences_general");
  }
  {
    kv::ui::ProgressDialogView progress(nullptr);
    progress.setTitle("Korvessan is working...");
    progress.setCountText("Processing file 2 of 5");
    progress.setPathText(plain);
    progress.setOperationText("Encrypting...");
    progress.setPercentRange(0, 101);
    progress.setPercent(40);
    progress.setFileRange(5);
    progress.stepFile();
    ok &= save(progress.dialog(), "progress");
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return ok ? 0 : 1;
}
