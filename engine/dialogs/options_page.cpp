/*
 * Implements both pages of the options sheet and the sheet that holds them. The encryption page
 * splits a stored method number m into cipher (m - 1) / 4 and mode (m - 1) % 4, checks the
 * matching radios, follows later clicks in cipherBase_ and mode_, and on OK saves method() with
 * the wipe flag. The general page fills its spin boxes, check boxes and compression radios from
 * the settings, validates and takes the typed counts in OnKillActive, and in OnOK writes whatever
 * was last taken. The sheet adds the encryption page before the general page and can prefill the
 * output name and folder.
 */
#include "engine/dialogs/options_page.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "engine/cipher/cipher_id.h"
#include "engine/dialogs/dialog_templates.h"
#include "engine/dialogs/output_browse.h"
#include "engine/job/job_settings.h"
#include "engine/ops/output_naming.h"
#include "engine/settings/settings.h"

namespace kv {

namespace {

// Index i is cipher i, whose method numbers start at 4 * i + 1.
constexpr int kCipherRadios[] = {DialogMethods::kBlowfish, DialogMethods::kCast, DialogMethods::kGost,
                                 DialogMethods::kIdea, DialogMethods::kRc5};
// By mode number 1..4; on the page "Output Feedback" is the fourth radio.
constexpr int kModeRadios[] = {DialogMethods::kEcb, DialogMethods::kCbc, DialogMethods::kOfb,
                               DialogMethods::kCfb};

// The framework's text for a box that must hold a whole number.
constexpr const char* kParseIntText = "Please enter an integer.";

// A whole number as the dialog-data exchange reads one: optional blanks and
// sign, digits, optional trailing blanks; nothing when the text is not one.
std::optional<int32_t> parseWholeNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  // strtol skips leading blanks and takes a sign itself; " -3 " gives -3, while "", "12a" and
  // values outside int32_t give nothing.
  const long value = std::strtol(begin, &end, 10);
  if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

// ---- Encryption page ----

const DialogTemplate& DialogMethods::dialogTemplate() const { return methodsPageTemplate(); }

void DialogMethods::OnInitDialog() {
  controls().setText(kOutputDirBox, outputDir);
  controls().setText(kOutputFileBox, outputName);
  controls().setChecked(kWipeBox, wipe_);

  JobSettings current(setting::kDefaultMode);
  ReadMethodSetting(current);
  // A stored number that names no method selects what a first run would,
  // so that OK can never save a cipher without a mode.
  storedMethod_ = isValidMethod(current.method) ? current.method : setting::kDefaultMode;
  const int m = storedMethod_;
  // e.g. method 7 checks kCast (index 1) and kOfb (index 2), giving cipherBase_ 4 and mode_ 3.
  checkRadioButton(controls(), {std::begin(kCipherRadios), std::end(kCipherRadios)},
                   kCipherRadios[(m - 1) / 4]);
  checkRadioButton(controls(), {std::begin(kModeRadios), std::end(kModeRadios)}, kModeRadios[(m - 1) % 4]);
  cipherBase_ = 4 * ((m - 1) / 4);
  mode_ = m - cipherBase_;

  // The stored setting replaces the wipe_ value shown a few steps earlier.
  storedWipe_ = ReadWipeSetting();
  wipe_ = storedWipe_ != 0;
  controls().setChecked(kWipeBox, wipe_);

  // The output file box stays editable, and its browse button enabled, only when the name contains
  // ".kvp"; an empty name also disables folder browsing.
  if (outputName.find(".kvp") == std::string::npos) {
    controls().setReadOnly(kOutputFileBox, true);
    controls().setEnabled(kBrowseFile, false);
  }
  if (outputName.empty()) controls().setEnabled(kBrowseDir, false);
}

void DialogMethods::onCommand(int id) {
  // A cipher radio sets cipherBase_ to 4 * index and a mode radio sets mode_ to 1 to 4; other ids
  // fall through to the browse checks.
  for (int i = 0; i < 5; ++i) {
    if (id == kCipherRadios[i]) cipherBase_ = 4 * i;
  }
  for (int i = 0; i < 4; ++i) {
    if (id == kModeRadios[i]) mode_ = i + 1;
  }
  if (id == kBrowseDir) browseDirectory();
  if (id == kBrowseFile) browseFile();
}

void DialogMethods::browseDirectory() {
  // A cancelled browse keeps the old folder.
  if (std::optional<std::string> folder = browseOutputFolder(host(), window())) {
    outputDir = *folder;
    controls().setText(kOutputDirBox, outputDir);
  }
}

void DialogMethods::browseFile() {
  browseOutputFile(host(), window(), controls(), kOutputFileBox, kOutputDirBox, outputName, outputDir);
}

void DialogMethods::OnOK() {
  wipe_ = controls().checked(kWipeBox);
  // The boxes are read back here because typing into them updates nothing earlier.
  outputDir = controls().text(kOutputDirBox);
  outputName = controls().text(kOutputFileBox);
  writeEncryptionPageSettings(method(), wipe_ ? 1 : 0);
}

// ---- General page ----

const DialogTemplate& DialogAdvanced::dialogTemplate() const { return advancedPageTemplate(); }

void DialogAdvanced::OnInitDialog() {
  keyRounds = ReadKeyGenerationRounds();
  wipeRounds = ReadWipeRounds();
  compress = ReadCompressSetting();
  JobSettings current(setting::kDefaultMode);
  ReadOverwriteSetting(current);
  overwrite = current.overwrite != 0;
  obscure = ReadObscureSetting() != 0;

  controls().setSpinRange(kWipeRoundsSpin, setting::kMinWipeIterations, setting::kMaxWipeIterations);
  controls().setSpinPosition(kWipeRoundsSpin, wipeRounds & 0xFFFF);
  controls().setSpinRange(kKeyRoundsSpin, 1, 9999);
  controls().setSpinPosition(kKeyRoundsSpin, keyRounds & 0xFFFF);
  // Four and two digits, matching the ranges 1 to 9999 and 1 to 99 in the error texts.
  controls().setLengthLimit(kKeyRoundsBox, 4);
  controls().setLengthLimit(kWipeRoundsBox, 2);
  controls().setChecked(kOverwriteBox, overwrite);
  controls().setChecked(kObscureBox, obscure);
  // Any other stored value passes 0, which names none of the three radios.
  const int radio = compress == 0   ? kCompressNone
                    : compress == 1 ? kCompressAll
                    : compress == 2 ? kCompressSome
                                    : 0;
  checkRadioButton(controls(), {kCompressAll, kCompressSome, kCompressNone}, radio);
  controls().setText(kWipeRoundsBox, std::to_string(wipeRounds));
  controls().setText(kKeyRoundsBox, std::to_string(keyRounds));
}

void DialogAdvanced::onCommand(int id) {
  if (id == kCompressAll) compress = 1;
  if (id == kCompressNone) compress = 0;
  if (id == kCompressSome) compress = 2;
}

void DialogAdvanced::refuse(const char* text, int focus) {
  // Focus moves first, so the offending box is active once the message closes.
  controls().setFocus(focus);
  host().messageBox(text, "Error", MessageButtons::Ok, MessageIcon::None, window());
}

bool DialogAdvanced::OnKillActive() {
  if (controls().text(kWipeRoundsBox).empty()) {
    refuse("Enter integer between 1 and 99", kWipeRoundsBox);
    return false;
  }
  if (controls().text(kKeyRoundsBox).empty()) {
    refuse("Enter integer between 1 and 9999", kKeyRoundsBox);
    return false;
  }
  // Taking the values, as the data exchange does: each box must hold a
  // whole number.
  const std::optional<int32_t> wipe = parseWholeNumber(controls().text(kWipeRoundsBox));
  if (!wipe) {
    controls().setFocus(kWipeRoundsBox);
    host().messageBox(kParseIntText, "Korvessan", MessageButtons::Ok, MessageIcon::Warning, window());
    return false;
  }
  const std::optional<int32_t> key = parseWholeNumber(controls().text(kKeyRoundsBox));
  if (!key) {
    controls().setFocus(kKeyRoundsBox);
    host().messageBox(kParseIntText, "Korvessan", MessageButtons::Ok, MessageIcon::Warning, window());
    return false;
  }
  // Both counts and both flags are taken before the range checks, so a key count of 10000 is
  // stored in keyRounds and then refused.
  wipeRounds = *wipe;
  keyRounds = *key;
  overwrite = controls().checked(kOverwriteBox);
  obscure = controls().checked(kObscureBox);
  if (keyRounds < 1 || keyRounds > 9999) {
    refuse("Enter integer between 1 and 9999", kKeyRoundsBox);
    return false;
  }
  if (!isValidWipeRounds(wipeRounds)) {
    refuse("Enter integer between 1 and 99", kWipeRoundsBox);
    return false;
  }
  return true;
}

void DialogAdvanced::OnOK() {
  // The values were taken when the page was last left (or by the sheet's OK
  // on this page); a page left earlier keeps what it was left with.
  writeGeneralPageSettings(keyRounds, wipeRounds, compress, overwrite ? 1 : 0, obscure ? 1 : 0);
}

// ---- The sheet ----

OptionsPage::OptionsPage(const std::string& caption, const std::string& filePath, int fileCount,
                         WindowRef parent, int firstPage)
    : PropertySheetModel(caption, parent), methods_(parent), advanced_(parent) {
  addPage(&methods_);
  addPage(&advanced_);
  setStartPage(firstPage);
  // With no file the output fields are not filled here; if they are empty, OnInitDialog makes the
  // file box read-only and disables both browse buttons.
  if (fileCount >= 1) {
    const OutputFields fields = userKeyOutputFields(filePath, fileCount);
    methods_.outputName = fields.name;
    methods_.outputDir = fields.directory;
  }
}

}  // namespace kv
