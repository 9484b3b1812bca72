#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace kv {

class DirectorySyncs;

// Writes a file so that a crash, a full disk or an abandoned write leaves
// either the old file or the complete new one under the final name: the data
// goes to a temporary file in the target directory, is synced, and only then
// put into place. The temporary file is unnamed where the file system allows
// it (so not even a killed process leaves it behind), otherwise a hidden
// name. Destroying an uncommitted AtomicFile removes the temporary file.
class AtomicFile {
 public:
  AtomicFile() = default;
  // `sync` false skips the syncs of the commit (the file's data and its
  // directory): for scratch files that nothing needs after a crash, where a
  // sync on a disk costs more than the rest of the work.
  explicit AtomicFile(bool sync) : sync_(sync) {}
  // With `syncs`, the commit leaves the directory's sync to it (the data is
  // still synced before the name is taken).
  AtomicFile(bool sync, DirectorySyncs* syncs) : sync_(sync), directorySyncs_(syncs) {}
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file beside `finalPath`; `mode` is filtered by
  // the umask as for any new file (0600 for keys and settings).
  bool open(const std::string& finalPath, mode_t mode = 0666);
  // Gives the file the permission bits (rwx for user, group and others) of
  // `mode`, whatever the umask; the file has them before it takes its name.
  bool setPermissions(mode_t mode);
  // Appends bytes; fails on any short or failed write.
  bool write(const void* data, size_t size);
  // Reads back every byte written so far (used to checksum before commit).
  int fd() const { return fd_; }
  // Syncs the data (unless made without syncs), then renames it into place. With replaceExisting false
  // an existing file at the final path is never replaced (the commit fails
  // with EEXIST); with it true the old file is replaced atomically, unless
  // another process holds a lock on it (see targetInUse).
  bool commit(bool replaceExisting);
  // The last commit failed because another process reads or wipes the file
  // it would have replaced (it holds a lock on it); that file was left as
  // it was.
  bool targetInUse() const { return targetInUse_; }
  // The last replacing commit failed because the final path holds
  // something other than a regular file (a pipe, a device, a folder, or a
  // link to one): that was left as it was, and the temporary file removed.
  bool targetNotRegular() const { return targetNotRegular_; }
  // Gives the file another final path in the same directory (the name is
  // only taken at commit). False, with nothing changed, for a path in
  // another directory.
  bool retarget(const std::string& finalPath);
  // Removes the temporary file (nothing happens after a commit).
  void abandon();

  // errno of the last failure, 0 when none.
  int error() const { return error_; }
  // The hidden name of the temporary file; empty while it is unnamed.
  const std::string& temporaryPath() const { return tempPath_; }

 private:
  bool fail();
  bool commitUnnamed(bool replaceExisting);
  void syncDirectory();
  static std::string randomHiddenName();

  int fd_ = -1;
  int error_ = 0;
  std::string finalPath_;
  std::string tempPath_;
  bool unnamed_ = false;
  bool sync_ = true;
  bool targetInUse_ = false;
  bool targetNotRegular_ = false;
  DirectorySyncs* directorySyncs_ = nullptr;
};

// The bits of a mode that AtomicFile::setPermissions copies: no set-user-ID,
// set-group-ID or sticky bit is ever given to an output.
inline constexpr mode_t kPermissionBits = 0777;

// Renames `from` to `to` unless `to` exists (never replaces another file).
// Returns 0, or the errno of the failure (EEXIST when `to` exists).
int renameNoReplace(const std::string& from, const std::string& to);

// Syncs the directory that holds `path`, so a rename in it is durable.
void syncParentDirectory(const std::string& path);

// The part of `path` up to and including its last '/', or "" when none.
std::string directoryPart(const std::string& path);
// The part of `path` after its last '/'.
std::string namePart(const std::string& path);

}  // namespace kv
