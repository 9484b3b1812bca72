#pragma once

#include <string>

#include "engine/dialogs/dialog_model.h"

namespace kv {

struct JobSettings;
struct KeyMaterial;

// Asks for the passphrase of a passphrase encryption, twice, and proposes
// the output name; its "Preferences..." button opens the preferences sheet.
class EncryptPassphraseDialog : public DialogModel {
 public:
  static constexpr int kFileBox = 1001, kPassphraseBox = 1002, kVerifyBox = 1003, kPreferences = 1000;
  static constexpr int kMaxPassphrase = 1024;

  // Sets job->outputName (the first file's name without its extension +
  // ".kvp", lower-cased) and job->outputDir (its directory).
  EncryptPassphraseDialog(WindowRef owner, KeyMaterial* keys, JobSettings* job, const std::string& firstPath,
                          int fileCount);
  ~EncryptPassphraseDialog() override;

  const DialogTemplate& dialogTemplate() const override;
  // The passphrase as typed, after OK.
  const std::string& passphrase() const { return passphrase_; }
  const std::string& fileBoxText() const { return fileBoxText_; }

 protected:
  void OnInitDialog() override;
  void OnOK() override;
  void onCommand(int id) override;

 private:
  KeyMaterial* keys_;
  JobSettings* job_;
  std::string firstPath_;
  int fileCount_;
  std::string passphrase_, fileBoxText_, verify_;
};

// Asks for the passphrase of a passphrase decryption; any text, the empty
// one included, is accepted (each file checks it).
class DecryptPassphraseDialog : public DialogModel {
 public:
  static constexpr int kFileBox = 1001, kPasswordBox = 1002;

  DecryptPassphraseDialog(WindowRef owner, KeyMaterial* keys, JobSettings* job, const std::string& firstPath);
  ~DecryptPassphraseDialog() override;

  const DialogTemplate& dialogTemplate() const override;
  const std::string& passphrase() const { return password_; }

 protected:
  void OnInitDialog() override;
  void OnOK() override;

 private:
  KeyMaterial* keys_;
  JobSettings* job_;
  std::string password_;
  std::string filePath_;
};

}  // namespace kv
