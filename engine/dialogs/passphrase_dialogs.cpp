/*
 * Models the passphrase dialogs for encryption and decryption. The encryption constructor chooses
 * the file box text and writes an output proposal into the job. OnInitDialog prepares both
 * passphrase boxes, and OnOK checks the two entries with checkNewPassphrase before closing.
 * "Preferences..." runs the options sheet and copies its output location back into the job. The
 * decryption dialog takes its box text without checking it. Both destructors wipe the text they
 * hold.
 */
#include "engine/dialogs/passphrase_dialogs.h"

#include "engine/dialogs/dialog_templates.h"
#include "engine/dialogs/options_page.h"
#include "engine/dialogs/wipe_notice.h"
#include "engine/job/job_settings.h"
#include "engine/keys/passphrase_rules.h"
#include "engine/ops/output_naming.h"
#include "engine/settings/settings.h"
#include "platform/atomic_file.h"
#include "platform/secure_zero.h"

namespace kv {

namespace {
// Zeroes the bytes before clearing, because clear() alone leaves the old characters in the
// string's storage.
void clearText(std::string& text) {
  secureZero(text.data(), text.size());
  text.clear();
}
}  // namespace

EncryptPassphraseDialog::EncryptPassphraseDialog(WindowRef owner, KeyMaterial* keys, JobSettings* job,
                                                 const std::string& firstPath, int fileCount)
    : DialogModel(owner), keys_(keys), job_(job), firstPath_(firstPath), fileCount_(fileCount) {
  // With zero or one file the box shows the first path's name part; with two or more it shows the
  // text filesToEncryptText builds from the count.
  fileBoxText_ = fileCount < 2 ? namePart(firstPath) : filesToEncryptText(fileCount);
  // Runs in the constructor, so the job holds an output proposal even if Preferences is never
  // opened.
  proposePassphraseOutput(*job_, firstPath);
}

EncryptPassphraseDialog::~EncryptPassphraseDialog() {
  clearText(passphrase_);
  clearText(verify_);
}

const DialogTemplate& EncryptPassphraseDialog::dialogTemplate() const { return encryptPassphraseTemplate(); }

void EncryptPassphraseDialog::OnInitDialog() {
  controls().setText(kFileBox, fileBoxText_);
  const bool obscure = ReadObscureSetting() != 0;
  for (int box : {kPassphraseBox, kVerifyBox}) {
    controls().setPasswordStyle(box, obscure);
    controls().setText(box, "");
    controls().setLengthLimit(box, kMaxPassphrase);
  }
  showWipeNotice(controls(), *job_);
  controls().setFocus(kPassphraseBox);
}

void EncryptPassphraseDialog::OnOK() {
  // A refused OK leaves the dialog open, so OnOK can run several times; the previous attempt is
  // wiped before it is overwritten.
  clearText(passphrase_);
  clearText(verify_);
  passphrase_ = controls().text(kPassphraseBox);
  verify_ = controls().text(kVerifyBox);
  // Returning without EndDialog keeps the dialog open with the typed text, so the person can
  // correct it.
  if (const auto problem = checkNewPassphrase(passphrase_, verify_)) {
    host().messageBox(problem->text, "Korvessan", MessageButtons::Ok, problem->icon, window());
    return;
  }
  EndDialog(IDOK);
}

void EncryptPassphraseDialog::onCommand(int id) {
  if (id != kPreferences) return;
  OptionsPage sheet("Preferences", firstPath_, fileCount_, owner());
  sheet.DoModal(host());
  // Whichever button closed the sheet, its output location becomes the job's.
  job_->outputDir = sheet.methods().outputDir;
  job_->outputName = sheet.methods().outputName;
  // The sheet may have turned the wipe on or off.
  showWipeNotice(controls(), *job_);
}

DecryptPassphraseDialog::DecryptPassphraseDialog(WindowRef owner, KeyMaterial* keys, JobSettings* job,
                                                 const std::string& firstPath)
    : DialogModel(owner), keys_(keys), job_(job), filePath_(firstPath) {}

DecryptPassphraseDialog::~DecryptPassphraseDialog() { clearText(password_); }

const DialogTemplate& DecryptPassphraseDialog::dialogTemplate() const { return decryptPassphraseTemplate(); }

void DecryptPassphraseDialog::OnInitDialog() {
  controls().setText(kFileBox, filePath_);
  controls().setPasswordStyle(kPasswordBox, true);
}

void DecryptPassphraseDialog::OnOK() {
  clearText(password_);
  // No check is made here; any text, including empty text, ends the dialog.
  password_ = controls().text(kPasswordBox);
  EndDialog(IDOK);
}

}  // namespace kv
