#pragma once

#include <cstdint>
#include <string>

#include "engine/dialogs/dialog_model.h"
#include "engine/dialogs/hex_key_editor.h"
#include "engine/keys/key_id.h"
#include "engine/keys/user_key.h"

namespace kv {

// What the user-key encryption dialog says to OK while its key is all zero
// bytes (never generated, read or typed).
inline constexpr const char* kZeroKeyRefused =
    "The key is all zero bytes, so nothing was encrypted. Generate a key, read one from a key file, or type "
    "one first.";

struct JobSettings;
struct KeyMaterial;

// What both user-key dialogs share: the cipher, mode and size boxes, the
// key-size spin that grows and shrinks the key editor, the two hex editors,
// and "Read...".
class UserKeyDialog : public DialogModel {
 public:
  static constexpr int kCipherBox = 1044, kModeBox = 1045, kSizeBox = 1050;
  static constexpr int kKeyEditor = 1041, kIvEditor = 1042, kRead = 1061;

  HexKeyEditor* hexEditor(int id) override;
  HexKeyEditor& keyEditor() { return keyEditor_; }
  HexKeyEditor& ivEditor() { return ivEditor_; }

 protected:
  UserKeyDialog(WindowRef owner, KeyMaterial* keys, JobSettings* job, int sizeBox, int sizeSpin);

  // The cipher, mode and size texts of the job's method; `decryptTexts`
  // picks the decryption dialog's "Electronic Code Book".
  void showMethod(bool decryptTexts);
  void onFocus(int id) override;
  bool onSpinChange(int id, int position, int delta) override;
  // A size typed into the key-size box resizes the key editor as the
  // arrows would.
  void onTextEdited(int id) override;
  // n as the key-size box shows it (limited to the key editor's range).
  int32_t keySizeFromBox() const;
  // Loads key and IV into the editors (each starts at its first byte) and
  // removes the IV editor's caret.
  void loadEditors(const uint8_t* key, uint32_t n, const uint8_t iv[8]);
  // "Read...": returns the key file's key ID when the file is a ".kvk" key
  // file, nothing for a raw key file or when no file was chosen.
  enum class ReadKind { None, KeyFile, RawFile };
  ReadKind readKeyFromFile(uint8_t keyId[16]);
  // Hands key (n bytes, zeros for any the editor lacks) and IV back.
  void storeKeyAndIv(int32_t n);
  void connectEditors();

  KeyMaterial* keys_;
  JobSettings* job_;
  HexKeyEditor keyEditor_;
  HexKeyEditor ivEditor_;
  int32_t n_;
  const int sizeBox_, sizeSpin_;
};

// Before encrypting with a user key: key size, Generate, New ID, Save and
// Read, the key ID choice and the output location.
class EncryptUserKeyDialog : public UserKeyDialog {
 public:
  static constexpr int kKeySizeBox = 1080, kKeySizeSpin = 1081, kGenerate = 1056, kSave = 1060;
  static constexpr int kKeyIdText = 1010, kNewId = 1020, kSaveKeyIdBox = 1012;
  static constexpr int kOutputDirBox = 1078, kBrowseDir = 1084, kOutputFileBox = 1011, kBrowseFile = 1079;

  EncryptUserKeyDialog(WindowRef owner, KeyMaterial* keys, JobSettings* job, const std::string& firstPath,
                       int fileCount);
  ~EncryptUserKeyDialog() override;
  const DialogTemplate& dialogTemplate() const override;
  const KeyId& keyId() const { return keyId_; }
  // Where Generate takes its readings; the system's random source unless set.
  void setEntropySource(ReadingSource source) { entropy_ = std::move(source); }

 protected:
  void OnInitDialog() override;
  void OnOK() override;
  void onCommand(int id) override;

 private:
  void takeValues();
  void makeKeyId();
  void GenerateUserKey();
  void saveKeyFile();
  void readKeyFile();

  std::string outputName_, outputDir_;
  bool saveKeyId_ = true;
  KeyId keyId_;
  ReadingSource entropy_;
};

// Before decrypting with a user key: key size, Read, and Find by key ID.
class DecryptUserKeyDialog : public UserKeyDialog {
 public:
  static constexpr int kKeySizeBox = 1072, kKeySizeSpin = 1071, kFind = 1013, kKeyFileLabel = 1019;

  DecryptUserKeyDialog(WindowRef owner, KeyMaterial* keys, JobSettings* job, const std::string& firstPath,
                       int fileCount);
  const DialogTemplate& dialogTemplate() const override;

 protected:
  void OnInitDialog() override;
  void OnOK() override;
  void onCommand(int id) override;

 private:
  void findKeyFile();
  std::string firstPath_;
  // The key ID of the ".kvk" key file the editors were last loaded from;
  // zero after a raw key file or when none was read.
  KeyId keyFileId_;
};

// The question OK of DecryptUserKeyDialog asks when the key file's key ID
// is not the one the file to decrypt carries (Yes decrypts, No stays in
// the dialog).
std::string keyIdMismatchQuestion(const std::string& fileName, const KeyId& fileId, const KeyId& keyFileId);

// The module name that captions the framework's own message boxes.
inline constexpr const char* kLibraryModuleName = "kvprocs";

}  // namespace kv
