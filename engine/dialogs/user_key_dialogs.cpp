/*
 * Models the two user-key dialogs on a shared base class. The base class keeps a key editor and an
 * 8-byte IV editor. It keeps n, the key size, in step with the size box and spin, limited to
 * 1..min(job keyLength, 56). The encryption dialog reads the method setting, then generates, saves
 * or reads keys and key IDs. On OK it refuses an all-zero key, then copies the key, IV, key ID and
 * output location into the shared KeyMaterial and JobSettings. The decryption dialog loads a key
 * by Read or Find, and on OK it asks first if the key file's ID differs from the file's. Temporary
 * key bytes live in self-wiping buffers.
 */
#include "engine/dialogs/user_key_dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/cipher/cipher_id.h"
#include "engine/dialogs/dialog_templates.h"
#include "engine/dialogs/find_key_dialog.h"
#include "engine/dialogs/output_browse.h"
#include "engine/dialogs/wipe_notice.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/select_method.h"
#include "engine/keys/key_file.h"
#include "engine/keys/user_key.h"
#include "engine/ops/file_format.h"
#include "engine/ops/output_naming.h"
#include "engine/settings/settings.h"
#include "platform/atomic_file.h"
#include "platform/secure_zero.h"

namespace kv {

namespace {

// The largest key of any cipher, and so the largest n.
constexpr uint32_t kMaxKeyLength = 56;

// Indexed by (method - 1) % 4; the decryption list spells the first mode differently.
const char* const kEncryptModeTexts[] = {"Electronic Codebook", "Cipher Block Chaining", "Output Feedback",
                                         "Cipher Feedback"};
const char* const kDecryptModeTexts[] = {"Electronic Code Book", "Cipher Block Chaining", "Output Feedback",
                                         "Cipher Feedback"};
// Indexed by (method - 1) / 4, one entry per group of four methods: method 6 gives index 1, "16
// bytes".
const char* const kSizeTexts[] = {"56 bytes", "16 bytes", "32 bytes", "16 bytes", "32 bytes"};

// Clears a stack block of key bytes when it goes out of scope.
struct ScratchKey {
  // 56 + 24 = 80 bytes. This holds a generated key followed by its IV, or a saved key file's
  // 16-byte ID, n key bytes and 8 IV bytes (16 + 56 + 8 = 80 at most).
  uint8_t bytes[kMaxKeyLength + 24] = {};
  ~ScratchKey() { secureZeroObject(bytes); }
};

}  // namespace

// The key search and the file format must agree on this flag combination, or the build fails.
static_assert(kStoredKeyIdFlags == (kFlagUserKey | kFlagKeyId), "the key search and the file format agree");

// ---- shared ----

UserKeyDialog::UserKeyDialog(WindowRef owner, KeyMaterial* keys, JobSettings* job, int sizeBox, int sizeSpin)
    : DialogModel(owner),
      keys_(keys),
      job_(job),
      keyEditor_(std::min(job->keyLength, kMaxKeyLength)),
      ivEditor_(8),
      n_(static_cast<int32_t>(std::min(job->keyLength, kMaxKeyLength))),
      sizeBox_(sizeBox),
      sizeSpin_(sizeSpin) {}

// Lets the framework route hex-editor events by control id; any other id gets nullptr.
HexKeyEditor* UserKeyDialog::hexEditor(int id) {
  if (id == kKeyEditor) return &keyEditor_;
  if (id == kIvEditor) return &ivEditor_;
  return nullptr;
}

// The handlers capture this, so they must only fire while the dialog lives; both OnInitDialog
// methods call this first.
void UserKeyDialog::connectEditors() {
  keyEditor_.setRedrawHandler([this] { controls().redraw(kKeyEditor); });
  ivEditor_.setRedrawHandler([this] { controls().redraw(kIvEditor); });
}

// Example: method 6 shows cipherOf(6)'s name, size index 5 / 4 = 1, and mode index 5 % 4 = 1,
// "Cipher Block Chaining". An invalid method leaves the cipher and size boxes empty.
void UserKeyDialog::showMethod(bool decryptTexts) {
  const int m = job_->method;
  std::string cipher, size, mode;
  if (isValidMethod(m)) {
    cipher = cipherName(cipherOf(static_cast<uint8_t>(m)));
    size = kSizeTexts[(m - 1) / 4];
  }
  // A number above 20 (a file Korvessan did not write) still names a mode.
  if (m >= 1) mode = (decryptTexts ? kDecryptModeTexts : kEncryptModeTexts)[(m - 1) % 4];
  controls().setText(kCipherBox, cipher);
  controls().setText(kModeBox, mode);
  controls().setText(kSizeBox, size);
}

void UserKeyDialog::onFocus(int id) {
  // n is changed only with the spin.
  if (id == sizeBox_) controls().setFocus(sizeSpin_);
}

// The editor grows at `position` only while position is in 0..keyLength-1, and shrinks only while
// position exceeds 1. Other spins are accepted unchanged.
bool UserKeyDialog::onSpinChange(int id, int position, int delta) {
  if (id != sizeSpin_) return true;
  const int64_t keyLength = job_->keyLength;
  if (delta > 0 && position < keyLength && position >= 0)
    keyEditor_.GrowByOne(static_cast<uint32_t>(position));
  if (delta < 0 && position > 1) keyEditor_.ShrinkByOne(static_cast<uint32_t>(position));
  keyEditor_.removeCaret();
  return true;
}

// Empty or non-digit text is ignored until it is a number. Example: with 16 bytes held and "20"
// typed, four bytes are appended at the end, one at a time.
void UserKeyDialog::onTextEdited(int id) {
  if (id != sizeBox_) return;
  const std::string text = controls().text(sizeBox_);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return;
  // The bytes the key editor holds are the key: as many as the box says.
  const auto n = static_cast<uint32_t>(keySizeFromBox());
  while (keyEditor_.length() < n) keyEditor_.GrowByOne(keyEditor_.length());
  while (keyEditor_.length() > n) keyEditor_.ShrinkByOne(keyEditor_.length());
  keyEditor_.removeCaret();
}

// Text with no leading digits falls back to the spin position. The result is clamped to
// 1..min(keyLength, 56) and is never below 1: "99" with keyLength 16 gives 16, and "0" gives 1.
int32_t UserKeyDialog::keySizeFromBox() const {
  const std::string text = controls().text(sizeBox_);
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  const long limit = static_cast<long>(std::min(job_->keyLength, kMaxKeyLength));
  if (end == text.c_str())
    return std::clamp<int32_t>(controls().spinPosition(sizeSpin_), 1, std::max(1L, limit));
  return static_cast<int32_t>(std::clamp(value, 1L, std::max(1L, limit)));
}

void UserKeyDialog::loadEditors(const uint8_t* key, uint32_t n, const uint8_t iv[8]) {
  keyEditor_.SetData(key, n);
  ivEditor_.SetData(iv, 8);
  ivEditor_.removeCaret();
}

// n is taken from the box first, so the file is read and parsed for that many key bytes. A ".kvk"
// name selects the key-file parser and any other name the raw parser. The editors are loaded in
// both cases, but only a key file yields an ID.
UserKeyDialog::ReadKind UserKeyDialog::readKeyFromFile(uint8_t keyId[16]) {
  n_ = keySizeFromBox();
  FileDialogRequest request;
  request.owner = owner();
  request.defaultExtension = "kvk";
  request.filters = {{"All files (*.*)", "*.*"}, {"Korvessan key files (*.kvk)", "*.kvk"}};
  request.selectedFilter = 1;
  request.pathMustExist = true;
  const std::optional<std::string> chosen = host().openFileDialog(request);
  if (!chosen) return ReadKind::None;

  const uint32_t n = static_cast<uint32_t>(n_);
  bool opened = false;
  const ByteBuffer bytes = ReadKeyFile(host(), *chosen, n, opened);
  const bool keyFile = isKeyFileName(*chosen);
  LoadedKey loaded = keyFile ? parseKeyFile(bytes, n) : parseRawKeyFile(bytes, n);
  loadEditors(loaded.key.data(), n, loaded.iv);
  if (!keyFile) return ReadKind::RawFile;
  std::memcpy(keyId, loaded.keyId, 16);
  return ReadKind::KeyFile;
}

// A negative n stores no key bytes. Both buffers are zeroed before GetData, so any bytes the
// editor lacks stay zero.
void UserKeyDialog::storeKeyAndIv(int32_t n) {
  const uint32_t length = static_cast<uint32_t>(std::max(n, 0));
  keys_->key.setTo(length);
  secureZero(keys_->key.data(), length);
  keyEditor_.GetData(keys_->key.data(), length);
  keys_->iv.setTo(8);
  secureZero(keys_->iv.data(), 8);
  ivEditor_.GetData(keys_->iv.data(), 8);
}

// ---- encryption ----

EncryptUserKeyDialog::EncryptUserKeyDialog(WindowRef owner, KeyMaterial* keys, JobSettings* job,
                                           const std::string& firstPath, int fileCount)
    : UserKeyDialog(owner, keys, job, kKeySizeBox, kKeySizeSpin) {
  const OutputFields fields = userKeyOutputFields(firstPath, fileCount);
  outputName_ = fields.name;
  outputDir_ = fields.directory;
}

// The key ID is wiped when the dialog goes away.
EncryptUserKeyDialog::~EncryptUserKeyDialog() { secureZeroObject(keyId_); }

const DialogTemplate& EncryptUserKeyDialog::dialogTemplate() const { return encryptUserKeyTemplate(); }

// Each opening starts with no key ID, the spin at its largest size, and the method read from
// settings before it is shown.
void EncryptUserKeyDialog::OnInitDialog() {
  connectEditors();
  controls().setText(kKeySizeBox, std::to_string(n_));
  controls().setText(kOutputFileBox, outputName_);
  controls().setText(kOutputDirBox, outputDir_);
  controls().setChecked(kSaveKeyIdBox, saveKeyId_);

  const int keyLength = static_cast<int>(std::min(job_->keyLength, kMaxKeyLength));
  // One step that never speeds up: each press changes n by exactly 1.
  controls().setSpinAcceleration(kKeySizeSpin, {{100, 1}});
  controls().setSpinRange(kKeySizeSpin, 1, keyLength);
  controls().setSpinPosition(kKeySizeSpin, keyLength);

  ReadMethodSetting(*job_);
  SelectMethod(*job_);

  showMethod(/*decryptTexts=*/false);
  showWipeNotice(controls(), *job_);
  keyId_ = KeyId{};
  controls().setText(kKeyIdText, "");
}

// Copies the boxes into members; saveKeyFile and OnOK call it so they use what is typed now.
void EncryptUserKeyDialog::takeValues() {
  n_ = keySizeFromBox();
  outputName_ = controls().text(kOutputFileBox);
  outputDir_ = controls().text(kOutputDirBox);
  saveKeyId_ = controls().checked(kSaveKeyIdBox);
}

void EncryptUserKeyDialog::onCommand(int id) {
  switch (id) {
    case kGenerate: GenerateUserKey(); break;
    case kNewId:
      makeKeyId();
      controls().setText(kKeyIdText, FormatKeyId(keyId_));
      break;
    case kSave: saveKeyFile(); break;
    case kRead: readKeyFile(); break;
    case kBrowseDir:
      if (std::optional<std::string> folder = browseOutputFolder(host(), window())) {
        outputDir_ = *folder;
        controls().setText(kOutputDirBox, outputDir_);
      }
      break;
    case kBrowseFile:
      // On OK this updates outputName_ and outputDir_ as well as both boxes.
      browseOutputFile(host(), window(), controls(), kOutputFileBox, kOutputDirBox, outputName_, outputDir_);
      break;
    default: break;
  }
}

void EncryptUserKeyDialog::makeKeyId() {
  if (!newKeyId(keyId_)) {
    host().messageBox("Unable to create key ID.", kLibraryModuleName, MessageButtons::Ok,
                      MessageIcon::Warning, window());
  }
}

// The wait cursor is restored on every return by the local guard's destructor. The key occupies
// the first keyLength bytes of the material and the IV follows at offset keyLength. Only the first
// n bytes from the box reach the key editor.
void EncryptUserKeyDialog::GenerateUserKey() {
  struct WaitCursor {
    Host& host;
    explicit WaitCursor(Host& h) : host(h) { host.setWaitCursor(true); }
    ~WaitCursor() { host.setWaitCursor(false); }
  } wait(host());

  const int32_t rounds = ReadKeyGenerationRounds();
  const uint32_t keyLength = std::min(job_->keyLength, kMaxKeyLength);
  ScratchKey material;
  const uint32_t r = static_cast<uint32_t>(rounds);
  const bool made = entropy_ ? generateUserKeyMaterialFrom(entropy_, r, keyLength, material.bytes)
                             : generateUserKeyMaterial(r, keyLength, material.bytes);
  if (!made) {
    // Without the system's random source no key may be made. The editors
    // keep what they hold and the key ID stays theirs: a new ID for the old
    // key would be carried by files that no key file matches.
    host().messageBox("Unable to generate a key: the system's random source failed.", "Korvessan",
                      MessageButtons::Ok, MessageIcon::Error, window());
    return;
  }
  // A new ID is made only after the key was made, so the ID always belongs to the key the editors
  // show.
  makeKeyId();
  const int32_t n = keySizeFromBox();
  loadEditors(material.bytes, static_cast<uint32_t>(n), material.bytes + keyLength);
  // Save becomes the default button, so Enter next stores the generated key.
  controls().setFocus(kSave);
  controls().setDefaultButton(kSave);
  controls().setText(kKeyIdText, FormatKeyId(keyId_));
}

// The proposal drops the output name's last four characters: "report.kvp" becomes "report", and a
// name of four characters or fewer proposes nothing.
void EncryptUserKeyDialog::saveKeyFile() {
  takeValues();
  std::string proposed =
      outputName_.size() > 4 ? outputName_.substr(0, outputName_.size() - 4) : std::string();
  FileDialogRequest request;
  request.owner = owner();
  request.fileName = proposed;
  request.defaultExtension = "kvk";
  request.filters = {{"Korvessan key files (*.kvk)", "*.kvk"}};
  request.selectedFilter = 0;
  request.promptOverwrite = true;
  request.pathMustExist = true;
  const std::optional<std::string> chosen = host().saveFileDialog(request);
  if (!chosen) return;

  // n_ comes from keySizeFromBox, so it is at most 56 and the ID, key and IV fit in the 80-byte
  // buffer.
  const uint32_t n = static_cast<uint32_t>(n_);
  ScratchKey file;
  storeKeyId(keyId_, file.bytes);
  keyEditor_.GetData(file.bytes + 16, n);
  ivEditor_.GetData(file.bytes + 16 + n, 8);
  WriteKeyFile(host(), *chosen, file.bytes, file.bytes + 16, n, file.bytes + 16 + n);
}

void EncryptUserKeyDialog::readKeyFile() {
  uint8_t stored[16] = {};
  switch (readKeyFromFile(stored)) {
    case ReadKind::KeyFile:
      keyId_ = loadKeyId(stored);
      controls().setText(kKeyIdText, FormatKeyId(keyId_));
      break;
    // A raw file shows no ID; keyId_ itself keeps its previous value.
    case ReadKind::RawFile: controls().setText(kKeyIdText, ""); break;
    case ReadKind::None: break;
  }
  secureZeroObject(stored);
}

// Only the first min(n_, editor length) bytes are checked; with none checked, all_of is true and
// OK is refused as well.
void EncryptUserKeyDialog::OnOK() {
  takeValues();
  // A key of zero bytes is the one nobody chose: the editor starts so.
  const uint32_t used = std::min(static_cast<uint32_t>(std::max(n_, 0)), keyEditor_.length());
  if (std::all_of(keyEditor_.data(), keyEditor_.data() + used, [](uint8_t b) { return b == 0; })) {
    host().messageBox(kZeroKeyRefused, "Korvessan", MessageButtons::Ok, MessageIcon::Warning, window());
    controls().setFocus(kGenerate);
    return;
  }
  // The key is stored before the job fields, and the dialog closes only after all of them are set.
  storeKeyAndIv(n_);
  storeKeyId(keyId_, keys_->keyId);
  job_->saveKeyId = saveKeyId_ ? 1 : 0;
  job_->outputDir = outputDir_;
  job_->outputName = outputName_;
  EndDialog(IDOK);
}

// ---- decryption ----

DecryptUserKeyDialog::DecryptUserKeyDialog(WindowRef owner, KeyMaterial* keys, JobSettings* job,
                                           const std::string& firstPath, int /*fileCount*/)
    : UserKeyDialog(owner, keys, job, kKeySizeBox, kKeySizeSpin), firstPath_(firstPath) {}

const DialogTemplate& DecryptUserKeyDialog::dialogTemplate() const { return decryptUserKeyTemplate(); }

// No method setting is read here; the texts show the method the job already holds.
void DecryptUserKeyDialog::OnInitDialog() {
  connectEditors();
  const int keyLength = static_cast<int>(std::min(job_->keyLength, kMaxKeyLength));
  // Held down, this spin moves one at a time as well: the key editor grows
  // or shrinks by one byte per step and so stays in step with n.
  controls().setSpinAcceleration(kKeySizeSpin, {{0, 1}});
  controls().setSpinRange(kKeySizeSpin, 1, keyLength);
  controls().setSpinPosition(kKeySizeSpin, keyLength);
  showMethod(/*decryptTexts=*/true);
  controls().setText(kKeyFileLabel, "");
}

void DecryptUserKeyDialog::onCommand(int id) {
  if (id == kRead) {
    uint8_t stored[16] = {};
    switch (readKeyFromFile(stored)) {
      // A raw key file resets the ID to zero, so the mismatch check does not compare it with an ID
      // read earlier.
      case ReadKind::KeyFile: keyFileId_ = loadKeyId(stored); break;
      case ReadKind::RawFile: keyFileId_ = KeyId{}; break;
      case ReadKind::None: break;
    }
    secureZeroObject(stored);
  } else if (id == kFind) {
    findKeyFile();
  }
}

// Both IDs appear in FormatKeyId form, so the person can compare them before choosing.
std::string keyIdMismatchQuestion(const std::string& fileName, const KeyId& fileId, const KeyId& keyFileId) {
  return "The file " + fileName +
         " was encrypted with another key.\nKey ID of the file: " + FormatKeyId(fileId) +
         "\nKey ID of the key file: " + FormatKeyId(keyFileId) + "\nDecrypt with this key anyway?";
}

// The found file is always parsed as a key file for n bytes from the box, and its name is shown in
// the label. The IV caret is removed even on Cancel.
void DecryptUserKeyDialog::findKeyFile() {
  n_ = keySizeFromBox();
  FindKeyDialog finder(window(), firstPath_);
  if (finder.DoModal(host()) == IDOK) {
    const uint32_t n = static_cast<uint32_t>(n_);
    bool opened = false;
    const ByteBuffer bytes = ReadKeyFile(host(), finder.found(), n, opened);
    LoadedKey loaded = parseKeyFile(bytes, n);
    keyFileId_ = loadKeyId(loaded.keyId);
    keyEditor_.SetData(loaded.key.data(), n);
    ivEditor_.SetData(loaded.iv, 8);
    controls().setText(kKeyFileLabel, "Key file: " + namePart(finder.found()));
  }
  ivEditor_.removeCaret();
}

void DecryptUserKeyDialog::OnOK() {
  // A key from a key file whose ID is not the one the file carries cannot
  // decrypt it; the person decides before anything is written.
  KeyId fileId;
  // keyIdMismatch fills fileId. Any answer other than Yes returns without closing, so nothing is
  // stored.
  if (keyIdMismatch(firstPath_, keyFileId_, fileId) &&
      host().messageBox(keyIdMismatchQuestion(namePart(firstPath_), fileId, keyFileId_), "Korvessan",
                        MessageButtons::YesNo, MessageIcon::Warning, window()) != MessageAnswer::Yes) {
    return;
  }
  // n is read again because the box may have changed since the last Read or Find.
  n_ = keySizeFromBox();
  storeKeyAndIv(n_);
  EndDialog(IDOK);
}

}  // namespace kv
