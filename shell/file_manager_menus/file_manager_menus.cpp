/*
 * Installs and removes the handler's file-manager menus, and keeps a manifest of the files,
 * folders and shared configuration files it changed, so that a later install can replace them and
 * a removal can undo them. An install reads the previous manifest and plans each target's files
 * with planTargets. It then writes each target through its own InstallJournal, so a failure rolls
 * back only that target, and that target's manifest entries fall back to the previous ones. The
 * merged uca.xml and the edited caja-actions order are recorded as a path, created and group
 * flags, and a digest, so that removal can tell whether to delete the file or only strip our part.
 * The manifest is written last, and a failure there rolls back every journal. Removal deletes only
 * listed files that still carry the marker, then deletes or rewrites the manifest to list what is
 * left.
 */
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

// The size > 1 test keeps a lone "/" intact. For example, "/etc/xdg//" becomes "/etc/xdg", so
// appending "/Thunar/uca.xml" gives no doubled slash.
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
    // The mode is looked up before the file changes, so rollback writes the content back with the
    // same permission bits. A missing file gets 0644, which is never used, because rollback
    // deletes a file that did not exist.
    Previous previous{path, false, std::string(), existingMode(path, 0644)};
    // On a read failure nothing is recorded and 1 is returned, so the caller must not go on to
    // change the file.
    if (readWholeFile(path, previous.content, previous.existed, message) != 0) return 1;
    previous_.push_back(std::move(previous));
    return 0;
  }
  // This list is handed to makeFolders, which appends each folder it creates for this journal;
  // rollback then removes those folders.
  std::vector<std::string>& createdFolders() { return createdFolders_; }
  // Rollback works in reverse order of recording, so when a path was remembered twice, the
  // earliest state is the one that stays. Errors are ignored. Folders are removed after files,
  // newest first, and rmdir only succeeds on an empty folder. Clearing both lists makes a second
  // rollback of the same journal do nothing, which rollbackAll relies on.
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
    previous_.clear();
    createdFolders_.clear();
  }

 private:
  // The state of one path before our change: whether it existed, and if so its bytes and
  // permission bits.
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
  // Parent folders are created first and recorded in the journal, so a later failure for this
  // target removes them again.
  if (makeFolders(parentFolder(file.path), journal.createdFolders(), message) != 0) return 1;
  std::string existing;
  bool exists = false;
  if (readWholeFile(file.path, existing, exists, message) != 0) return 1;
  // A file without the marker is treated as the user's. This target's install fails rather than
  // overwrite it.
  if (exists && !hasMarker(existing)) {
    message = file.path + ": exists and was not written by Korvessan; it is left as it is";
    return 1;
  }
  // The file is remembered only after the ownership check, just before it is overwritten.
  if (journal.remember(file.path, message) != 0) return 1;
  return writeFileAtomically(file.path, file.content, file.mode, message);
}

// A missing manifest is success with `exists` false, and `manifest` stays as the caller made it.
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
  // `sourcePath` names the file the text came from, so a parse error names the file that could not
  // be understood.
  sourcePath = ucaPath;
  if (readWholeFile(ucaPath, text, existed, message) != 0) return 1;
  if (existed) return 0;
  // configDirs is ordered most important first, so the first folder holding the file wins. A read
  // error on any candidate stops the search instead of moving on to the next one.
  for (const std::string& dir : folders.configDirs) {
    const std::string candidate = withoutTrailingSlashes(dir) + "/Thunar/uca.xml";
    bool found = false;
    if (readWholeFile(candidate, text, found, message) != 0) return 1;
    if (found) {
      sourcePath = candidate;
      return 0;
    }
  }
  // In this case and for a system default, `existed` stays false, so the caller counts the user's
  // uca.xml as created by us.
  text = kEmptyThunarActions;
  return 0;
}

// Keeps the order of `list` and adds each new item once, so folders reported by several journals
// collapse to one entry.
void appendUnique(std::vector<std::string>& list, const std::vector<std::string>& more) {
  for (const std::string& item : more) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
  }
}

int checkFolders(const DesktopFolders& folders, std::string& message) {
  // Both folders must be absolute, because every planned path and the manifest path are built by
  // appending to them.
  if (!isAbsolute(folders.configHome) || !isAbsolute(folders.dataHome)) {
    message = "the user's configuration and data folders are not known";
    return 1;
  }
  return 0;
}

// The files one file manager reads, all below `folder`.
struct FileManagerTarget {
  // The name put in front of this target's failure lines.
  const char* name;
  std::string folder;
  std::vector<PlannedFile> files;
  bool cajaOrder = false;  // caja-actions' top-level order goes with these files
};

constexpr char kThunar[] = "Thunar";
constexpr char kFileManagerActions[] = "PCManFM-Qt and Caja";

// Targets are matched to their planners by index, so this list and the four plan calls must stay
// in the same order. Each folder ends with '/', so prefix checks on it cannot match a sibling
// folder whose name only begins the same way.
std::vector<FileManagerTarget> planTargets(const HandlerMenu& menu, const ShellHostCommand& host,
                                           const DesktopFolders& folders) {
  std::vector<FileManagerTarget> targets = {
      {"Dolphin", folders.dataHome + "/kio/servicemenus/", {}},
      {kFileManagerActions, folders.dataHome + "/file-manager/actions/", {}, true},
      {"Nautilus", folders.dataHome + "/nautilus/scripts/", {}},
      {"Nemo", folders.dataHome + "/nemo/actions/", {}},
  };
  planDolphinMenu(menu, host, folders, targets[0].files);
  planFileManagerActions(menu, host, folders, targets[1].files);
  planNautilusScripts(menu, host, folders, targets[2].files);
  planNemoActions(menu, host, folders, targets[3].files);
  return targets;
}

// Deletes a file of ours (one that still has our marker).
int removeOurFile(const std::string& path, InstallJournal& journal, std::string& message) {
  std::string content;
  bool exists = false;
  if (readWholeFile(path, content, exists, message) != 0) return 1;
  // A missing file, or one without the marker, is left alone and counts as success; writeTarget
  // then no longer lists it.
  if (!exists || !hasMarker(content)) return 0;
  // The file is remembered before unlink, so rollback can recreate it with its old content and
  // mode.
  if (journal.remember(path, message) != 0) return 1;
  if (::unlink(path.c_str()) != 0) {
    message = path + ": " + std::strerror(errno);
    return 1;
  }
  return 0;
}

// Writes one file manager's files and deletes those of an earlier install
// below its folder that this menu no longer has; `written` receives the
// paths written.
int writeTarget(const FileManagerTarget& target, const MenuManifest& previous, InstallJournal& journal,
                std::vector<std::string>& written, std::string& message) {
  std::vector<std::string> paths;
  for (const PlannedFile& file : target.files) {
    if (writeOurFile(file, journal, message) != 0) return 1;
    paths.push_back(file.path);
  }
  // Only old files below this target's folder that were not just rewritten are removed. For
  // example, with folder "/d/nemo/actions/", an old "/d/nemo/actions/x" that is no longer planned
  // is deleted, while "/d/nautilus/scripts/y" is left to its own target.
  for (const std::string& old : previous.files) {
    if (old.rfind(target.folder, 0) != 0 || std::find(paths.begin(), paths.end(), old) != paths.end())
      continue;
    if (removeOurFile(old, journal, message) != 0) return 1;
  }
  // Paths are appended only once every file succeeded, so after a failure `written` holds nothing
  // from this target.
  written.insert(written.end(), paths.begin(), paths.end());
  return 0;
}

// Puts our menu into caja-actions' top-level order (see addCajaLevelZero).
int editCajaOrder(const DesktopFolders& folders, const MenuManifest& previous, bool hadManifest,
                  InstallJournal& journal, MenuManifest& next, std::string& message) {
  const std::string path = cajaActionsConfPath(folders);
  std::string text;
  bool existed = false;
  if (readWholeFile(path, text, existed, message) != 0) return 1;
  bool groupAdded = false;
  const std::string edited = addCajaLevelZero(text, groupAdded);
  // When the previous manifest already pointed at this conf, its created flag carries over. Our
  // own earlier write therefore does not make the file count as the user's. The group flag is
  // ORed, so a group we added once stays ours.
  const bool ourBefore = hadManifest && previous.cajaPath == path;
  next.cajaPath = path;
  next.cajaCreated = ourBefore ? previous.cajaCreated : !existed;
  next.cajaGroupAdded = ourBefore ? previous.cajaGroupAdded || groupAdded : groupAdded;
  // An existing file already in order is neither remembered nor rewritten. A missing file always
  // goes on to be written.
  if (existed && edited == text) return 0;
  // Folders are made, the old state is remembered, and then the file is written. Rollback can only
  // restore the file if it was remembered before the write.
  if (makeFolders(parentFolder(path), journal.createdFolders(), message) != 0 ||
      journal.remember(path, message) != 0 ||
      writeFileAtomically(path, edited, existingMode(path, 0644), message) != 0) {
    return 1;
  }
  return 0;
}

// Merges our actions into the user's uca.xml (started from the system's
// default when the user has none). A file we cannot understand is left as
// it is.
int writeThunar(const HandlerMenu& menu, const ShellHostCommand& host, const DesktopFolders& folders,
                const MenuManifest& previous, bool hadManifest, InstallJournal& journal, MenuManifest& next,
                std::string& message) {
  // This is always the user's own path, even when the text comes from a system default.
  next.thunarPath = folders.configHome + "/Thunar/uca.xml";
  std::string ucaText;
  std::string ucaSource;
  bool ucaExisted = false;
  if (readThunarStart(folders, next.thunarPath, ucaText, ucaExisted, ucaSource, message) != 0) return 1;
  std::string ucaBase;
  std::string ucaMerged;
  std::string reason;
  // Our earlier actions are stripped first, so a reinstall replaces them instead of adding a
  // second copy. `ucaBase` is the file as it would be without us.
  if (stripThunarActions(ucaText, ucaBase, reason) != 0 ||
      addThunarActions(ucaBase, thunarActions(menu, host, next.thunarIds), ucaMerged, reason) != 0) {
    message = ucaSource + ": cannot be understood (" + reason + "); it is left as it is";
    return 1;
  }
  // Worked case: the first install finds no user uca.xml, so thunarCreated is true and the digest
  // of the base is stored. A second install finds the file we wrote, so ucaExisted is true, but
  // createdBefore keeps created true and keeps the first digest. Removal deletes the file only
  // while its stripped content still has that digest.
  const bool createdBefore = hadManifest && previous.thunarCreated && previous.thunarPath == next.thunarPath;
  next.thunarCreated = !ucaExisted || createdBefore;
  if (next.thunarCreated)
    next.thunarBaseDigest = createdBefore ? previous.thunarBaseDigest : contentDigest(ucaBase);
  if (makeFolders(parentFolder(next.thunarPath), journal.createdFolders(), message) != 0 ||
      journal.remember(next.thunarPath, message) != 0 ||
      writeFileAtomically(next.thunarPath, ucaMerged, existingMode(next.thunarPath, 0644), message) != 0) {
    return 1;
  }
  return 0;
}

}  // namespace

int installFileManagerMenus(const HandlerMenu& menu, const ShellHostCommand& host,
                            const DesktopFolders& folders, std::string& message) {
  message.clear();
  // Checks that concern every target come first, and failing one returns before anything is
  // written.
  if (checkFolders(folders, message) != 0 || checkMenu(menu, host, message) != 0) return 1;

  const std::string listPath = manifestPath(folders.dataHome);
  MenuManifest previous;
  bool hadManifest = false;
  // An unreadable or malformed manifest stops the install before anything is written.
  if (readManifest(listPath, previous, hadManifest, message) != 0) return 1;

  std::vector<FileManagerTarget> targets = planTargets(menu, host, folders);
  MenuManifest next;
  std::vector<std::string> failures;
  // Each file manager is written on its own: a failure puts back what was
  // written for that one and the others go on.
  std::vector<InstallJournal> journals(targets.size() + 2);
  // `journals` holds one journal per target, then one for uca.xml at index targets.size(). The
  // last, at targets.size() + 1, is shared by leftover removal and the manifest write.
  for (size_t i = 0; i < targets.size(); ++i) {
    const FileManagerTarget& target = targets[i];
    InstallJournal& journal = journals[i];
    std::string failure;
    // writeTarget appends only on success, but editCajaOrder can still fail after it, so
    // next.files is cut back to this mark.
    const size_t listed = next.files.size();
    if (writeTarget(target, previous, journal, next.files, failure) == 0 &&
        (!target.cajaOrder || editCajaOrder(folders, previous, hadManifest, journal, next, failure) == 0)) {
      continue;
    }
    journal.rollback();
    failures.push_back(std::string(target.name) + ": " + failure);
    // What an earlier install wrote for it is still there.
    next.files.resize(listed);
    // Rollback restored the earlier install's files below this folder, so they stay listed for a
    // later removal.
    for (const std::string& old : previous.files) {
      if (old.rfind(target.folder, 0) == 0) next.files.push_back(old);
    }
    // editCajaOrder may have set the caja fields in `next` before failing, so they are reset to
    // the previous manifest's values.
    if (target.cajaOrder) {
      next.cajaPath = previous.cajaPath;
      next.cajaCreated = previous.cajaCreated;
      next.cajaGroupAdded = previous.cajaGroupAdded;
    }
  }
  {
    // uca.xml is shared rather than below a folder of ours, so it has its own journal after the
    // targets.
    InstallJournal& journal = journals[targets.size()];
    std::string failure;
    if (writeThunar(menu, host, folders, previous, hadManifest, journal, next, failure) != 0) {
      journal.rollback();
      failures.push_back(std::string(kThunar) + ": " + failure);
      // writeThunar set next.thunarPath and possibly other thunar fields before failing, so they
      // are reset to what the previous manifest describes.
      next.thunarPath = previous.thunarPath;
      next.thunarCreated = previous.thunarCreated;
      next.thunarBaseDigest = previous.thunarBaseDigest;
      next.thunarIds = previous.thunarIds;
    }
  }
  // Files of an earlier install that no file manager claims any more.
  InstallJournal& leftovers = journals[targets.size() + 1];
  // An old file below no target's folder is removed here. One that cannot be removed stays listed,
  // and its failure line has no file manager name in front.
  for (const std::string& old : previous.files) {
    const bool claimed = std::any_of(targets.begin(), targets.end(), [&old](const FileManagerTarget& target) {
      return old.rfind(target.folder, 0) == 0;
    });
    if (claimed) continue;
    std::string failure;
    if (removeOurFile(old, leftovers, failure) != 0) {
      failures.push_back(failure);
      next.files.push_back(old);
    }
  }

  auto rollbackAll = [&journals]() {
    for (auto it = journals.rbegin(); it != journals.rend(); ++it) it->rollback();
  };
  // Folders listed by earlier installs stay listed, and each folder created now is added once.
  // Removal tries rmdir on each of them.
  next.folders = previous.folders;
  for (InstallJournal& journal : journals) appendUnique(next.folders, journal.createdFolders());
  // With nothing of ours left and no earlier manifest, no manifest is written. With an earlier
  // one, it is rewritten even if empty, so it no longer lists what was removed.
  const bool nothingOurs = next.files.empty() && next.thunarPath.empty() && next.cajaPath.empty();
  if (nothingOurs && !hadManifest) {
    // Every file manager failed: there is nothing to list.
  } else {
    InstallJournal& journal = journals[targets.size() + 1];
    std::string failure;
    // Only folders created for the manifest's own parent are appended below; the leftovers
    // journal's earlier folders are already in next.folders.
    const size_t createdBefore = journal.createdFolders().size();
    if (makeFolders(parentFolder(listPath), journal.createdFolders(), failure) != 0) {
      // rollbackAll undoes every journal, the last first, and only this failure is reported.
      // Journals already rolled back are empty and do nothing.
      rollbackAll();
      message = failure;
      return 1;
    }
    for (size_t i = createdBefore; i < journal.createdFolders().size(); ++i)
      appendUnique(next.folders, {journal.createdFolders()[i]});
    if (journal.remember(listPath, failure) != 0 ||
        writeFileAtomically(listPath, formatManifest(next), 0644, failure) != 0) {
      rollbackAll();
      message = failure;
      return 1;
    }
  }
  // Each failed target gives one line, joined by newlines.
  for (const std::string& failure : failures) message += (message.empty() ? "" : "\n") + failure;
  return failures.empty() ? 0 : 1;
}

int removeFileManagerMenus(const DesktopFolders& folders, std::string& message) {
  message.clear();
  if (checkFolders(folders, message) != 0) return 1;
  const std::string listPath = manifestPath(folders.dataHome);
  MenuManifest manifest;
  bool exists = false;
  if (readManifest(listPath, manifest, exists, message) != 0) return 1;
  if (!exists) return 0;

  // `left` starts as a full copy, so the thunar and caja entries stay unless their removal is
  // done. Files are added back one by one when they fail.
  MenuManifest left = manifest;  // what could not be removed
  left.files.clear();
  // Planned with an empty menu, only for each target's name and folder, which label the failure
  // lines.
  const std::vector<FileManagerTarget> targets = planTargets(HandlerMenu(), ShellHostCommand(), folders);
  // Every failure is noted, each under the name of its file manager.
  auto note = [&message](const std::string& name, const std::string& failure) {
    message += (message.empty() ? "" : "\n") + (name.empty() ? failure : name + ": " + failure);
  };
  auto nameOf = [&targets](const std::string& path) {
    for (const FileManagerTarget& target : targets) {
      if (path.rfind(target.folder, 0) == 0) return std::string(target.name);
    }
    return std::string();
  };
  for (const std::string& path : manifest.files) {
    std::string content;
    bool present = false;
    std::string failure;
    // A file that cannot be read stays listed for a later removal.
    if (readWholeFile(path, content, present, failure) != 0) {
      note(nameOf(path), failure);
      left.files.push_back(path);
      continue;
    }
    // A file that lost our marker is the user's now.
    if (!present || !hasMarker(content)) continue;
    if (::unlink(path.c_str()) != 0) {
      note(nameOf(path), path + ": " + std::strerror(errno));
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
    // The cases in order are: unreadable stays listed; missing is done; unparseable stays; created
    // by us with the stripped rest matching the stored digest, the file is deleted; nothing
    // stripped is done; otherwise the stripped text is written back.
    if (readWholeFile(manifest.thunarPath, text, present, failure) != 0) {
      note(kThunar, failure);
    } else if (!present) {
      done = true;
    } else if (stripThunarActions(text, base, reason) != 0) {
      note(kThunar, manifest.thunarPath + ": cannot be understood (" + reason + "); it is left as it is");
    } else if (manifest.thunarCreated && contentDigest(base) == manifest.thunarBaseDigest) {
      done = ::unlink(manifest.thunarPath.c_str()) == 0;
      if (!done) note(kThunar, manifest.thunarPath + ": " + std::strerror(errno));
    } else if (base == text) {
      done = true;
    } else {
      done = writeFileAtomically(manifest.thunarPath, base, existingMode(manifest.thunarPath, 0644),
                                 failure) == 0;
      if (!done) note(kThunar, failure);
    }
    if (done) left.thunarPath.clear();
  }
  if (!manifest.cajaPath.empty()) {
    std::string text;
    bool present = false;
    std::string failure;
    bool done = false;
    if (readWholeFile(manifest.cajaPath, text, present, failure) != 0) {
      note(kFileManagerActions, failure);
    } else if (!present) {
      done = true;
    } else {
      // The conf is deleted only when we created it and nothing but whitespace remains once our
      // ids, and the group if we added it, are stripped.
      const std::string base = stripCajaLevelZero(text, manifest.cajaGroupAdded);
      if (manifest.cajaCreated && base.find_first_not_of(" \t\r\n") == std::string::npos) {
        done = ::unlink(manifest.cajaPath.c_str()) == 0;
        if (!done) note(kFileManagerActions, manifest.cajaPath + ": " + std::strerror(errno));
      } else if (base == text) {
        done = true;
      } else {
        done =
            writeFileAtomically(manifest.cajaPath, base, existingMode(manifest.cajaPath, 0644), failure) == 0;
        if (!done) note(kFileManagerActions, failure);
      }
    }
    if (done) left.cajaPath.clear();
  }

  // When everything is gone the manifest itself is deleted, and a manifest that is already gone
  // (ENOENT) is not a failure. Otherwise the manifest is rewritten to list only what is left.
  const bool complete = left.files.empty() && left.thunarPath.empty() && left.cajaPath.empty();
  if (complete) {
    if (::unlink(listPath.c_str()) != 0 && errno != ENOENT) {
      note("", listPath + ": " + std::strerror(errno));
      return 1;
    }
  } else {
    std::string failure;
    if (writeFileAtomically(listPath, formatManifest(left), 0644, failure) != 0) note("", failure);
  }
  // Only folders we created, and only once empty; the deepest go first.
  std::vector<std::string> created = manifest.folders;
  // Longer paths go first, so "/a/b/c" is removed before "/a/b". rmdir leaves folders that are not
  // empty, and its errors are ignored; this runs even when removal was incomplete.
  std::stable_sort(created.begin(), created.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& folder : created) ::rmdir(folder.c_str());
  return complete ? 0 : 1;
}

}  // namespace kv::shell
