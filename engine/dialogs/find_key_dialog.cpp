/*
 * Runs the key-search dialog: the constructor picks a start folder, OnInitDialog shows the
 * encrypted file's name and that folder, the browse command replaces the folder, and OnOK reads
 * the box back and hands it to FindKeyFile. Only a match stores a path in found_ and closes the
 * dialog with IDOK; every other outcome keeps the dialog open so another folder can be tried.
 */
#include "engine/dialogs/find_key_dialog.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/dialogs/dialog_templates.h"
#include "engine/keys/key_file.h"

namespace kv {

namespace {
// Any stat failure, such as a missing path, counts as not a folder.
bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
std::string withSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}
}  // namespace

std::string FindKeyDialog::initialDirectory() {
  std::string user;
  std::string home;
  // With no password entry both stay empty, so only HOME or "/" can be chosen.
  if (const passwd* entry = ::getpwuid(::getuid())) {
    user = entry->pw_name != nullptr ? entry->pw_name : "";
    home = entry->pw_dir != nullptr ? entry->pw_dir : "";
  }
  if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') home = env;
  return initialDirectoryFor(user, home, {"/run/media/", "/media/"});
}

std::string FindKeyDialog::initialDirectoryFor(const std::string& user, const std::string& home,
                                               const std::vector<std::string>& mediaRoots) {
  // Rejecting ".", ".." and names with '/' keeps "<root><user>" a single folder right under the
  // root.
  if (!user.empty() && user != "." && user != ".." && user.find('/') == std::string::npos) {
    for (const std::string& root : mediaRoots) {
      const std::string folder = withSlash(root) + user;
      if (isDirectory(folder)) return folder + "/";
    }
  }
  // e.g. home "/home/u" with no media folder gives "/home/u/"; an empty home gives "/".
  if (!home.empty()) return withSlash(home);
  return "/";
}

FindKeyDialog::FindKeyDialog(WindowRef owner, const std::string& fileToDecrypt)
    : DialogModel(owner), directory_(initialDirectory()), fileToDecrypt_(fileToDecrypt) {}

const DialogTemplate& FindKeyDialog::dialogTemplate() const { return findKeyTemplate(); }

void FindKeyDialog::OnInitDialog() {
  controls().setText(kFileLabel, fileToDecrypt_);
  controls().setText(kDirectoryBox, directory_);
}

void FindKeyDialog::onCommand(int id) {
  if (id != kBrowse) return;
  std::optional<std::string> folder = host().browseForFolder("Select folder", window());
  if (!folder || folder->empty()) return;
  directory_ = withSlash(*folder);
  controls().setText(kDirectoryBox, directory_);
}

void FindKeyDialog::OnOK() {
  // A folder typed by hand usually lacks the '/' that the browse button adds.
  directory_ = controls().text(kDirectoryBox);
  if (!directory_.empty()) directory_ = withSlash(directory_);
  std::string found;
  std::vector<std::string> skipped;  // the window's texts do not name them
  switch (FindKeyFile(directory_, fileToDecrypt_, found, skipped)) {
    case KeySearch::Found:
      found_ = found;
      EndDialog(IDOK);
      return;
    // Both outcomes show the same text; no key files at all gets the warning icon, key files
    // without a match get the information icon.
    case KeySearch::NoKeyFiles:
      host().messageBox("Key not found.", "Korvessan", MessageButtons::Ok, MessageIcon::Warning, window());
      return;
    case KeySearch::NoMatch:
      host().messageBox("Key not found.", "Korvessan", MessageButtons::Ok, MessageIcon::Information,
                        window());
      return;
    case KeySearch::Unreadable: return;  // the search ends silently; another directory may be tried
  }
}

}  // namespace kv
