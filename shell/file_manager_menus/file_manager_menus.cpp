#include "shell/file_manager_menus/file_manager_menus.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shell/file_manager_menus/menu_common.h"
#include "shell/file_manager_menus/menu_files.h"
#include "shell/file_manager_menus/menu_manifest.h"
#include "shell/file_manager_menus/thunar_actions.h"

namespace kv::shell {

namespace {

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool isAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// What an install changed so far, so that a failure can put it all back.
class InstallJournal {
 public:
  // Records `path`'s present state before it is replaced or deleted.
  int remember(const std::string& path, std::string& message) {
    Previous previous{path, false, std::string(), existingMode(path, 0644)};
    if (readWholeFile(path, previous.content, previous.existed, message) != 0) return 1;
    previous_.push_back(std::move(previous));
    return 0;
  }
  std::vector<std::string>& createdFolders() { return createdFolders_; }
  void rollback() {
    std::string ignored;
    for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) {
      if (it->existed) {
        writeFileAtomically(it->path, it->content, it->mode, ignored);
      } else {
        ::unlink(it->path.c_str());
      }
    }
    for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it) ::rmdir(it->c_str());
  }

 private:
  struct Previous {
    std::string path;
    bool existed;
    std::string content;
    mode_t mode;
  };
  std::vector<Previous> previous_;
  std::vector<std::string> createdFolders_;
};

// Writes one of our files; a file of the same name that is not ours is
// never replaced.
int writeOurFile(const PlannedFile& file, InstallJournal& journal, std::string& message) {
  if (makeFolders(parentFolder(file.path), journal.createdFolders(), message) != 0) return 1;
  std::string existing;
  bool exists = false;
  if (readWholeFile(file.path, existing, exists, message) != 0) return 1;
  if (exists && !hasMarker(existing)) {
    message = file.path + ": exists and was not written by Korvessan; it is left as it is";
    return 1;
  }
  if (journal.remember(file.path, message) != 0) return 1;
  return writeFileAtomically(file.path, file.content, file.mode, message);
}

int readManifest(const std::string& path, MenuManifest& manifest, bool& exists, std::string& message) {
  std::string text;
  if (readWholeFile(path, text, exists, message) != 0) return 1;
  if (!exists) return 0;
  std::string reason;
  if (parseManifest(text, manifest, reason) != 0) {
    message = path + ": " + reason;
    return 1;
  }
  return 0;
}

// The uca.xml to start from: the user's, else the system default, else an
// empty one.
int readThunarStart(const DesktopFolders& folders, const std::string& ucaPath, std::string& text,
                    bool& existed, std::string& sourcePath, std::string& message) {
  sourcePath = ucaPath;
  if (readWholeFile(ucaPath, text, existed, message) != 0) return 1;
  if (existed) return 0;
  for (const std::string& dir : folders.configDirs) {
    const std::string candidate = withoutTrailingSlashes(dir) + "/Thunar/uca.xml";
    bool found = false;
    if (readWholeFile(candidate, text, found, message) != 0) return 1;
    if (found) {
      sourcePath = candidate;
      return 0;
    }
  }
  text = kEmptyThunarActions;
  return 0;
}

void appendUnique(std::vector<std::string>& list, const std::vector<std::string>& more) {
  for (const std::string& item : more) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
  }
}

int checkFolders(const DesktopFolders& folders, std::string& message) {
  if (!isAbsolute(folders.configHome) || !isAbsolute(folders.dataHome)) {
    message = "the user's configuration and data folders are not known";
    return 1;
  }
  return 0;
}

}  // namespace

int installFileManagerMenus(const HandlerMenu& menu, const ShellHostCommand& host,
                            const DesktopFolders& folders, std::string& message) {
  message.clear();
  if (checkFolders(folders, message) != 0 || checkMenu(menu, host, message) != 0) return 1;

  const std::string listPath = manifestPath(folders.dataHome);
  MenuManifest previous;
  bool hadManifest = false;
  if (readManifest(listPath, previous, hadManifest, message) != 0) return 1;

  std::vector<PlannedFile> files;
  planDolphinMenu(menu, host, folders, files);
  planFileManagerActions(menu, host, folders, files);
  planNautilusScripts(menu, host, folders, files);
  planNemoActions(menu, host, folders, files);

  // Thunar's file is merged before anything is written, so that a file we
  // cannot understand stops the install with nothing touched.
  MenuManifest next;
  next.thunarPath = folders.configHome + "/Thunar/uca.xml";
  std::string ucaText;
  std::string ucaSource;
  bool ucaExisted = false;
  if (readThunarStart(folders, next.thunarPath, ucaText, ucaExisted, ucaSource, message) != 0) return 1;
  std::string ucaBase;
  std::string ucaMerged;
  std::string reason;
  if (stripThunarActions(ucaText, ucaBase, reason) != 0 ||
      addThunarActions(ucaBase, thunarActions(menu, host, next.thunarIds), ucaMerged, reason) != 0) {
    message = ucaSource + ": cannot be understood (" + reason + "); it is left as it is";
    return 1;
  }
  const bool createdBefore = hadManifest && previous.thunarCreated && previous.thunarPath == next.thunarPath;
  next.thunarCreated = !ucaExisted || createdBefore;
  if (next.thunarCreated)
    next.thunarBaseDigest = createdBefore ? previous.thunarBaseDigest : contentDigest(ucaBase);

  InstallJournal journal;
  auto fail = [&journal]() {
    journal.rollback();
    return 1;
  };
  for (const PlannedFile& file : files) {
    if (writeOurFile(file, journal, message) != 0) return fail();
    next.files.push_back(file.path);
  }
  if (makeFolders(parentFolder(next.thunarPath), journal.createdFolders(), message) != 0 ||
      journal.remember(next.thunarPath, message) != 0 ||
      writeFileAtomically(next.thunarPath, ucaMerged, existingMode(next.thunarPath, 0644), message) != 0) {
    return fail();
  }
  // Files of an earlier install that this menu no longer has.
  for (const std::string& old : previous.files) {
    if (std::find(next.files.begin(), next.files.end(), old) != next.files.end()) continue;
    std::string content;
    bool exists = false;
    if (readWholeFile(old, content, exists, message) != 0) return fail();
    if (!exists || !hasMarker(content)) continue;
    if (journal.remember(old, message) != 0) return fail();
    if (::unlink(old.c_str()) != 0) {
      message = old + ": " + std::strerror(errno);
      return fail();
    }
  }
  if (makeFolders(parentFolder(listPath), journal.createdFolders(), message) != 0) return fail();
  next.folders = previous.folders;
  appendUnique(next.folders, journal.createdFolders());
  if (journal.remember(listPath, message) != 0 ||
      writeFileAtomically(listPath, formatManifest(next), 0644, message) != 0) {
    return fail();
  }
  return 0;
}

int removeFileManagerMenus(const DesktopFolders& folders, std::string& message) {
  message.clear();
  if (checkFolders(folders, message) != 0) return 1;
  const std::string listPath = manifestPath(folders.dataHome);
  MenuManifest manifest;
  bool exists = false;
  if (readManifest(listPath, manifest, exists, message) != 0) return 1;
  if (!exists) return 0;

  MenuManifest left = manifest;  // what could not be removed
  left.files.clear();
  auto note = [&message](const std::string& failure) {
    if (message.empty()) message = failure;
  };
  for (const std::string& path : manifest.files) {
    std::string content;
    bool present = false;
    std::string failure;
    if (readWholeFile(path, content, present, failure) != 0) {
      note(failure);
      left.files.push_back(path);
      continue;
    }
    // A file that lost our marker is the user's now.
    if (!present || !hasMarker(content)) continue;
    if (::unlink(path.c_str()) != 0) {
      note(path + ": " + std::strerror(errno));
      left.files.push_back(path);
    }
  }
  if (!manifest.thunarPath.empty()) {
    std::string text;
    bool present = false;
    std::string failure;
    std::string base;
    std::string reason;
    bool done = false;
    if (readWholeFile(manifest.thunarPath, text, present, failure) != 0) {
      note(failure);
    } else if (!present) {
      done = true;
    } else if (stripThunarActions(text, base, reason) != 0) {
      note(manifest.thunarPath + ": cannot be understood (" + reason + "); it is left as it is");
    } else if (manifest.thunarCreated && contentDigest(base) == manifest.thunarBaseDigest) {
      done = ::unlink(manifest.thunarPath.c_str()) == 0;
      if (!done) note(manifest.thunarPath + ": " + std::strerror(errno));
    } else if (base == text) {
      done = true;
    } else {
      done = writeFileAtomically(manifest.thunarPath, base, existingMode(manifest.thunarPath, 0644),
                                 failure) == 0;
      if (!done) note(failure);
    }
    if (done) left.thunarPath.clear();
  }

  const bool complete = left.files.empty() && left.thunarPath.empty();
  if (complete) {
    if (::unlink(listPath.c_str()) != 0 && errno != ENOENT) {
      message = listPath + ": " + std::strerror(errno);
      return 1;
    }
  } else {
    std::string failure;
    if (writeFileAtomically(listPath, formatManifest(left), 0644, failure) != 0) note(failure);
  }
  // Only folders we created, and only once empty; the deepest go first.
  std::vector<std::string> created = manifest.folders;
  std::stable_sort(created.begin(), created.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& folder : created) ::rmdir(folder.c_str());
  return complete ? 0 : 1;
}

}  // namespace kv::shell
