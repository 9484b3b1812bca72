#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// What a run over folders does with the files it finds: an encryption takes
// every regular file but the encrypted ones (.kvp), a decryption only the
// encrypted ones, a wipe every regular file.
enum class WalkPurpose : uint8_t { Encrypt, Decrypt, Wipe };
// The purpose of an operation code (0..4).
WalkPurpose walkPurposeOf(int op);

// Whether a name is an encrypted file's: it ends in ".kvp" exactly, as
// Linux keeps names (".KVP" is another name).
bool hasEncryptedName(const std::string& path);

// An entry under a given folder that the run does not take, and why.
enum class PassedOverReason : uint8_t {
  SymbolicLink,      // never followed: skipped
  EncryptedAlready,  // a .kvp file met by an encryption: skipped
  NotEncrypted,      // a file without the .kvp name met by a decryption: skipped
  SpecialFile,       // a FIFO, device or socket: refused
  UnreadableFolder,  // a folder that could not be opened or read through: refused
};
struct PassedOver {
  std::string path;
  PassedOverReason reason = PassedOverReason::SymbolicLink;
  mode_t mode = 0;      // the entry's type, for SpecialFile
  int systemError = 0;  // the errno, for UnreadableFolder
  // Skipped by the run's rules, as against refused: a refusal counts as a
  // failed file.
  bool skipped() const;
};

// A folder the walk went through, for the wipe's clean-up.
struct WalkedFolder {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  bool given = false;       // named by the caller rather than found
  bool mountPoint = false;  // on another file system than the folder above it
};

// The files of a run whose paths may name folders.
struct FolderWalk {
  // The files to process, in order: each given path that is not a folder as
  // given (the run's own checks apply to it), and in place of each given
  // folder the files found under it, a folder's entries in byte order of
  // their names, each subfolder walked where it is met. A file found twice
  // (under two given folders) is taken once.
  std::vector<std::string> files;
  std::vector<bool> foundInFolder;  // per file: found under a given folder
  uint64_t foundBytes = 0;          // the size of the files found under folders
  std::vector<PassedOver> passedOver;
  // Every folder walked, each after the folders under it.
  std::vector<WalkedFolder> folders;
  // Each given folder that was walked, with the count of files found under it.
  struct GivenFolder {
    std::string path;
    int files = 0;
  };
  std::vector<GivenFolder> givenFolders;
  // Whether any given path was a folder (a link to one is not).
  bool anyFolder() const { return !folders.empty() || givenFolderPassedOver; }
  bool givenFolderPassedOver = false;  // a given folder that could not be read

  int skippedCount() const;
  int refusedCount() const;
};

// Expands the given paths: a folder (not a link to one) stands for the
// files under it, as above; no symbolic link under a folder is followed; a
// given link to a folder is passed over as a link. The walk reads one folder
// at a time: a file that goes before it is looked at is left out, an entry
// that appears after its folder was read is not seen.
FolderWalk walkFolders(const std::vector<std::string>& paths, WalkPurpose purpose);

// After a wipe of folders: removes each walked folder that is empty now,
// deepest first. A folder that holds anything stays, and so does one on
// another file system than the folder above it unless it was given, and one
// whose name came to hold another folder since the walk. Returns how many
// were removed.
int removeEmptiedFolders(const FolderWalk& walk);

// How the files of a run over folders ended, the walk's passed-over
// entries included (skipped ones as skipped, refused ones as failed).
struct FolderRunCounts {
  int done = 0;
  int skipped = 0;
  int failed = 0;
  int notDone = 0;  // the run was stopped before them
};
// The closing line of a run over folders: "12 files done, 3 skipped, 1
// failed", then ", 2 not done (the run was stopped)" when some were not.
std::string folderRunSummary(const FolderRunCounts& counts);

// What a passed-over entry is, for a message: "skipped: a symbolic link is
// not followed", "refused: not a regular file (a FIFO)", "refused: cannot
// read the folder: Permission denied".
std::string passedOverText(const PassedOver& entry);

}  // namespace kv
