#pragma once

#include <string>

#include "engine/dialogs/dialog_model.h"

namespace kv {

// Looks in a directory for the key file whose key ID equals the one stored
// in the file to decrypt. OK (only after a match) leaves its path in found().
class FindKeyDialog : public DialogModel {
 public:
  static constexpr int kFileLabel = 1014, kDirectoryBox = 1017, kBrowse = 1016;

  FindKeyDialog(WindowRef owner, const std::string& fileToDecrypt);
  const DialogTemplate& dialogTemplate() const override;
  const std::string& found() const { return found_; }

  // Where the search starts: the removable-media folder of the user when
  // there is one, else the home folder (with a trailing '/').
  static std::string initialDirectory();

 protected:
  void OnInitDialog() override;
  void OnOK() override;
  void onCommand(int id) override;

 private:
  std::string directory_;
  std::string fileToDecrypt_;
  std::string found_;
};

}  // namespace kv
