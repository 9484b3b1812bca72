/*
 * Expands given paths into the list of files a run processes, walking each given folder depth
 * first without following symbolic links. Walker keeps an explicit stack of frames, each holding
 * one folder's entries, read and sorted at once by readFolder. It appends each finished folder to
 * FolderWalk::folders as it pops it, so that list runs deepest first for removeEmptiedFolders.
 * Folders are tracked by device and inode, to notice a folder swapped since it was listed and to
 * walk a bind-mounted folder only once.
 */
#include "engine/ops/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <unordered_set>
#include <utility>

#include "engine/job/operation_code.h"
#include "platform/regular_file.h"

namespace kv {

namespace {

constexpr const char* kEncryptedEnding = ".kvp";

// One entry of a folder, with its status taken without following links.
struct Entry {
  std::string name;
  struct stat status {};
};

// The entries of the folder `path`, read through one descriptor: the folder
// is opened without following a link, so a folder swapped for a link after
// it was looked at is not entered. Returns 0, or the errno of the failure;
// `identity` receives the folder's status.
int readFolder(const std::string& path, std::vector<Entry>& entries, struct stat& identity) {
  // O_NOFOLLOW makes the open fail with ELOOP when the last component has become a symbolic link,
  // and O_DIRECTORY makes it fail with ENOTDIR when it is no folder.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  if (::fstat(fd, &identity) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  // On success the DIR owns fd, and closedir below closes it.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  int error = 0;
  for (;;) {
    errno = 0;
    const struct dirent* item = ::readdir(dir);
    if (item == nullptr) {
      // readdir returns null both at the end (errno still 0) and on failure; the entries read
      // before a failure are kept and returned with the error.
      error = errno;
      break;
    }
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    Entry entry;
    entry.name = name;
    // An entry gone since the listing is left out.
    if (::fstatat(fd, name.c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  // std::string compares characters as unsigned bytes, so names sort in byte order, with "B"
  // before "a".
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return error;
}

std::string childPath(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + '/' + name;
}

// A given path without its trailing slashes ("/" stays).
std::string trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

class Walker {
 public:
  Walker(WalkPurpose purpose, FolderWalk& walk) : purpose_(purpose), walk_(walk) {}

  // A given folder is walked. A given link to a folder is passed over, yet still sets
  // givenFolderPassedOver so anyFolder holds. Anything else goes to the list unchecked.
  void addGiven(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      walkTree(trimmed(path), status);
      return;
    }
    struct stat target {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode) &&
        ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
      passOver(path, PassedOverReason::SymbolicLink, status.st_mode, 0);
      walk_.givenFolderPassedOver = true;
      return;
    }
    // Anything else is a file of the list, checked by the run as such.
    addFile(path, false, 0);
  }

 private:
  struct Frame {
    WalkedFolder folder;
    std::vector<Entry> entries;
    size_t next = 0;
  };

  void addFile(const std::string& path, bool found, uint64_t size) {
    // A found file already in the list is dropped; a given path is appended even when repeated,
    // and its insertion makes a later found copy drop.
    if (!added_.insert(path).second && found) return;
    // givenFolders.back() is the folder being walked, since walkTree pushes it before finding any
    // file.
    if (found) ++walk_.givenFolders.back().files;
    walk_.files.push_back(path);
    walk_.foundInFolder.push_back(found);
    walk_.foundBytes += size;
  }

  void passOver(const std::string& path, PassedOverReason reason, mode_t mode, int error) {
    PassedOver entry;
    entry.path = path;
    entry.reason = reason;
    entry.mode = mode;
    entry.systemError = error;
    walk_.passedOver.push_back(std::move(entry));
  }

  // Opens `path` as a folder into a new frame; false when it was not
  // entered (told about when it could not be read, silent when it is gone,
  // no longer a folder, or already walked).
  bool enter(const std::string& path, const struct stat& seen, bool given, dev_t parentDevice) {
    Frame frame;
    struct stat identity {};
    const int error = readFolder(path, frame.entries, identity);
    // These mean the entry vanished, became a link, or stopped being a folder since its parent was
    // read, so it is left out silently.
    if (error == ENOENT || error == ELOOP || error == ENOTDIR) return false;
    if (error == 0 && (identity.st_dev != seen.st_dev || identity.st_ino != seen.st_ino)) return false;
    // A read that failed part way still yields the entries it got. Only a folder with none is
    // given up; one with some is walked and also reported as unreadable.
    if (error != 0 && frame.entries.empty()) {
      passOver(path, PassedOverReason::UnreadableFolder, seen.st_mode, error);
      if (given) walk_.givenFolderPassedOver = true;
      return false;
    }
    // A bind mount can show a folder twice, even above itself: it is walked once.
    if (!visited_.insert({identity.st_dev, identity.st_ino}).second) return false;
    if (error != 0) passOver(path, PassedOverReason::UnreadableFolder, seen.st_mode, error);
    frame.folder.path = path;
    frame.folder.device = identity.st_dev;
    frame.folder.inode = identity.st_ino;
    frame.folder.given = given;
    // Given folders are never marked, so removeEmptiedFolders may remove a given one on another
    // file system.
    frame.folder.mountPoint = !given && identity.st_dev != parentDevice;
    stack_.push_back(std::move(frame));
    return true;
  }

  void walkTree(const std::string& root, const struct stat& status) {
    if (!enter(root, status, true, status.st_dev)) return;
    walk_.givenFolders.push_back({root, 0});
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.next == top.entries.size()) {
        // A folder is recorded only once all its entries, subfolders included, are done, which
        // puts children before parents.
        walk_.folders.push_back(std::move(top.folder));
        stack_.pop_back();
        continue;
      }
      const Entry& entry = top.entries[top.next++];
      const std::string path = childPath(top.folder.path, entry.name);
      const mode_t mode = entry.status.st_mode;
      if (S_ISDIR(mode)) {
        // Copies are taken because enter pushes onto stack_, which may reallocate and leave `top`
        // and `entry` dangling; neither is used after the call.
        const dev_t parentDevice = top.folder.device;
        const struct stat seen = entry.status;
        enter(path, seen, false, parentDevice);  // `top` may move here
      } else if (S_ISLNK(mode)) {
        passOver(path, PassedOverReason::SymbolicLink, mode, 0);
      } else if (!S_ISREG(mode)) {
        passOver(path, PassedOverReason::SpecialFile, mode, 0);
      } else if (purpose_ == WalkPurpose::Encrypt && hasEncryptedName(path)) {
        passOver(path, PassedOverReason::EncryptedAlready, mode, 0);
      } else if (purpose_ == WalkPurpose::Decrypt && !hasEncryptedName(path)) {
        passOver(path, PassedOverReason::NotEncrypted, mode, 0);
      } else {
        addFile(path, true, static_cast<uint64_t>(entry.status.st_size));
      }
    }
  }

  WalkPurpose purpose_;
  FolderWalk& walk_;
  std::vector<Frame> stack_;
  std::set<std::pair<dev_t, ino_t>> visited_;
  std::unordered_set<std::string> added_;
};

}  // namespace

// Any code but the two decryptions and the wipe, out-of-range ones included, counts as encryption.
WalkPurpose walkPurposeOf(int op) {
  switch (op) {
    case DecryptWithPassword:
    case DecryptWithUserKey: return WalkPurpose::Decrypt;
    case Wipe: return WalkPurpose::Wipe;
    default: return WalkPurpose::Encrypt;
  }
}

bool hasEncryptedName(const std::string& path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name. "/a/b.kvp" gives "b.kvp",
  // 5 bytes > 4, so true, while a bare ".kvp" is false.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  return name.size() > std::strlen(kEncryptedEnding) && name.ends_with(kEncryptedEnding);
}

bool PassedOver::skipped() const {
  return reason == PassedOverReason::SymbolicLink || reason == PassedOverReason::EncryptedAlready ||
         reason == PassedOverReason::NotEncrypted;
}

int FolderWalk::skippedCount() const {
  return static_cast<int>(std::count_if(passedOver.begin(), passedOver.end(),
                                        [](const PassedOver& entry) { return entry.skipped(); }));
}

int FolderWalk::refusedCount() const { return static_cast<int>(passedOver.size()) - skippedCount(); }

FolderWalk walkFolders(const std::vector<std::string>& paths, WalkPurpose purpose) {
  FolderWalk walk;
  Walker walker(purpose, walk);
  for (const std::string& path : paths) walker.addGiven(path);
  return walk;
}

int removeEmptiedFolders(const FolderWalk& walk) {
  int removed = 0;
  for (const WalkedFolder& folder : walk.folders) {
    // Only mount points found below a given folder are kept. The walk order means a parent is
    // tried after its children are gone.
    if (folder.mountPoint) continue;
    struct stat now {};
    // The path must still be the same folder, not a link or a replacement, as checked by device
    // and inode.
    if (::lstat(folder.path.c_str(), &now) != 0 || !S_ISDIR(now.st_mode) || now.st_dev != folder.device ||
        now.st_ino != folder.inode) {
      continue;
    }
    // rmdir removes nothing but an empty folder.
    if (::rmdir(folder.path.c_str()) == 0) ++removed;
  }
  return removed;
}

std::string folderRunSummary(const FolderRunCounts& counts) {
  // Only the done count turns singular: {1, 0, 2, 0} gives "1 file done, 0 skipped, 2 failed".
  std::string text = std::to_string(counts.done) + (counts.done == 1 ? " file done, " : " files done, ") +
                     std::to_string(counts.skipped) + " skipped, " + std::to_string(counts.failed) +
                     " failed";
  if (counts.notDone > 0) text += ", " + std::to_string(counts.notDone) + " not done (the run was stopped)";
  return text;
}

std::string passedOverText(const PassedOver& entry) {
  switch (entry.reason) {
    case PassedOverReason::SymbolicLink: return "skipped: a symbolic link is not followed";
    case PassedOverReason::EncryptedAlready: return "skipped: already encrypted";
    case PassedOverReason::NotEncrypted: return "skipped: not an encrypted file (.kvp)";
    case PassedOverReason::SpecialFile:
      return std::string("refused: not a regular file (") + fileKindName(entry.mode) + ")";
    case PassedOverReason::UnreadableFolder:
      return std::string("refused: cannot read the folder: ") + std::strerror(entry.systemError);
  }
  return "skipped";
}

}  // namespace kv
