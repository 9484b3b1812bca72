#pragma once

#include <cstdint>
#include <string>

#include "engine/dialogs/dialog_model.h"

namespace kv {

// The "Encryption" page: cipher and chaining mode radios, wiping after
// encryption, and the output location of a pending passphrase encryption.
class DialogMethods : public PropertyPageModel {
 public:
  static constexpr int kBlowfish = 1018, kCast = 1019, kGost = 1014, kIdea = 1020, kRc5 = 1055;
  static constexpr int kEcb = 1023, kCbc = 1024, kOfb = 1025, kCfb = 1026;
  static constexpr int kOutputDirBox = 1078, kBrowseDir = 1084, kOutputFileBox = 1011, kBrowseFile = 1079;
  static constexpr int kWipeBox = 1021;

  explicit DialogMethods(WindowRef parent) : PropertyPageModel(parent) {}
  const DialogTemplate& dialogTemplate() const override;

  std::string outputName;  // output file name
  std::string outputDir;   // output directory, with its trailing '/'
  // What the page opened with and what the radios selected.
  uint8_t method() const { return static_cast<uint8_t>(cipherBase_ + mode_); }

 protected:
  void OnInitDialog() override;
  void onCommand(int id) override;
  void OnOK() override;

 private:
  void browseDirectory();
  void browseFile();

  int cipherBase_ = 0;  // 0, 4, 8, 12 or 16
  int mode_ = 1;        // 1..4
  uint8_t storedMethod_ = 0;
  uint8_t storedWipe_ = 0;
  bool wipe_ = false;
};

// The "General" page: wipe rounds, key-generation rounds, compression,
// overwriting and passphrase masking. It may be left only with valid counts.
class DialogAdvanced : public PropertyPageModel {
 public:
  static constexpr int kWipeRoundsBox = 1076, kWipeRoundsSpin = 1077;
  static constexpr int kKeyRoundsBox = 1073, kKeyRoundsSpin = 1074;
  static constexpr int kOverwriteBox = 1075, kObscureBox = 1027;
  static constexpr int kCompressAll = 1005, kCompressSome = 1007, kCompressNone = 1006;

  explicit DialogAdvanced(WindowRef parent) : PropertyPageModel(parent) {}
  const DialogTemplate& dialogTemplate() const override;

  int32_t wipeRounds = 0;
  int32_t keyRounds = 0;
  bool overwrite = false;
  bool obscure = false;
  uint8_t compress = 0;

 protected:
  void OnInitDialog() override;
  void onCommand(int id) override;
  bool OnKillActive() override;
  void OnOK() override;

 private:
  void refuse(const char* text, int focus);
};

// The modal "Preferences" sheet: the Encryption page, then the General page.
// Settings are written only when it closes with OK.
class OptionsPage : public PropertySheetModel {
 public:
  // `filePath` and `fileCount` fill the Encryption page's output fields:
  // no file leaves them empty (and both browse buttons disabled).
  OptionsPage(const std::string& caption, const std::string& filePath, int fileCount, WindowRef parent,
              int firstPage = 0);

  DialogMethods& methods() { return methods_; }
  DialogAdvanced& advanced() { return advanced_; }

 private:
  DialogMethods methods_;
  DialogAdvanced advanced_;
};

}  // namespace kv
