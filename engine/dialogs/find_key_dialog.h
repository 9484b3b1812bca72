#pragma once

#include <string>
#include <vector>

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

  // Where the search starts: the user's removable-media folder when there
  // is one, else the home folder (with a trailing '/'). /run/media/USER is
  // looked at before /media/USER: /run is emptied at every boot, so that
  // folder exists only when the disk service is mounting media there now,
  // while a /media/USER left from an earlier setup may stay on the disk.
  static std::string initialDirectory();
  // The same choice for a given user name and home folder, the media roots
  // tried in order ("<root>/<user>").
  static std::string initialDirectoryFor(const std::string& user, const std::string& home,
                                         const std::vector<std::string>& mediaRoots);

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
