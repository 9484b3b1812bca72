/*
 * Builds each engine window in turn against fixture files in a given folder, fills it in as a
 * person would, and hands it to the visitor under a fixed name. Each window lives in its own
 * block, so it and its model are destroyed before the next is built. A widget passed to the
 * visitor is therefore only valid during that call. One QtHost serves every window.
 */
#include "tests/ui/engine_windows.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <fstream>

#include "engine/dialogs/find_key_dialog.h"
#include "engine/dialogs/options_page.h"
#include "engine/dialogs/passphrase_dialogs.h"
#include "engine/dialogs/user_key_dialogs.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "ui/dialog_view.h"
#include "ui/progress_dialog.h"
#include "ui/property_sheet_view.h"
#include "ui/qt_host.h"

namespace kv::test {

namespace {

// Finds a line edit by its numeric id as object name, focuses it and types into it key by key; if
// there is no such field, nothing is typed.
void type(QWidget& window, int id, const char* text) {
  auto* edit = window.findChild<QLineEdit*>(QString::number(id));
  if (edit == nullptr) return;
  edit->setFocus();
  QTest::keyClicks(edit, text);
}

void click(QWidget& window, int id) {
  // A missing button means no click, without an error.
  if (auto* button = window.findChild<QPushButton*>(QString::number(id))) button->click();
}

}  // namespace

void visitEngineWindows(const std::string& dir, const std::function<void(QWidget&, const char*)>& visit) {
  // Fixture files that the dialogs are opened on: one plain file and two whose first bytes the
  // decrypting dialogs read.
  const std::string plain = dir + "/Quarterly report.txt";
  std::ofstream(plain) << "figures";
  const std::string encrypted = dir + "/quarterly report.kvp";
  // The length is passed explicitly so that the embedded zero byte is written; a bare string
  // literal would stop at it.
  std::ofstream(encrypted) << std::string("\x02\x00 not really encrypted", 23);
  const std::string userKeyFile = dir + "/plans.kvp";
  std::ofstream(userKeyFile) << std::string("\x0E\x05 not really encrypted", 23);

  kv::ui::QtHost host;
  {
    kv::KeyMaterial keys;
    kv::JobSettings job(2);
    kv::EncryptPassphraseDialog model(0, &keys, &job, plain, 1);
    kv::ui::DialogView view(model, nullptr);
    // Each window is prepared against the shared host before its fields are filled and before it
    // is visited.
    view.prepare(host);
    type(view, 1002, "my secret words");
    type(view, 1003, "my secret words");
    visit(view, "encrypt_passphrase");
  }
  {
    kv::KeyMaterial keys;
    kv::JobSettings job(2);
    kv::DecryptPassphraseDialog model(0, &keys, &job, encrypted);
    kv::ui::DialogView view(model, nullptr);
    view.prepare(host);
    type(view, 1002, "my secret words");
    visit(view, "decrypt_passphrase");
  }
  {
    kv::KeyMaterial keys;
    kv::JobSettings job(14);
    kv::EncryptUserKeyDialog model(0, &keys, &job, plain, 1);
    kv::ui::DialogView view(model, nullptr);
    view.prepare(host);
    click(view, 1056);  // Generate
    visit(view, "encrypt_user_key");
  }
  {
    kv::KeyMaterial keys;
    kv::JobSettings job(14);
    kv::DecryptUserKeyDialog model(0, &keys, &job, userKeyFile, 1);
    kv::ui::DialogView view(model, nullptr);
    view.prepare(host);
    visit(view, "decrypt_user_key");
  }
  {
    kv::FindKeyDialog model(0, userKeyFile);
    kv::ui::DialogView view(model, nullptr);
    view.prepare(host);
    visit(view, "find_key");
  }
  {
    // The property sheet is visited twice under two names; before the second visit the second tab
    // is selected, so each visit sees one page.
    kv::OptionsPage sheet("Preferences", plain, 1, 0);
    kv::ui::PropertySheetView view(sheet, nullptr);
    view.prepare(host);
    visit(view, "preferences_encryption");
    view.tabs()->setCurrentIndex(1);
    visit(view, "preferences_general");
  }
  {
    kv::ui::ProgressDialogView progress(nullptr);
    progress.setTitle("Korvessan is working...");
    progress.setCountText("Processing file 2 of 5");
    progress.setPathText(plain);
    progress.setOperationText("Encrypting...");
    // Counts, a path and a percentage are set first so that every control shows a value when the
    // window is visited.
    progress.setPercentRange(0, 101);
    progress.setPercent(40);
    progress.setFileRange(5);
    // After a range of 5 files, one step moves the file bar on by one.
    progress.stepFile();
    visit(progress.dialog(), "progress");
  }
}

}  // namespace kv::test
