#include "cli/folder_arguments.h"

#include "cli/console.h"

namespace kv::cli {

CLI::Option* addRecursiveOption(CLI::App& command, bool& recursive) {
  return command.add_flag(
      "-R,--recursive", recursive,
      "Take every file under each FILE that is a folder, each on its own (symbolic links are "
      "not followed)");
}

FolderWalk commandInputs(const std::vector<std::string>& paths, bool recursive, WalkPurpose purpose) {
  if (!recursive) {
    FolderWalk listed;
    listed.files = paths;
    listed.foundInFolder.assign(paths.size(), false);
    return listed;
  }
  FolderWalk walk = walkFolders(paths, purpose);
  // Files the command does not take by their kind (an encrypted file met by
  // an encryption, a plain one by a decryption) are only counted.
  for (const PassedOver& entry : walk.passedOver) {
    if (entry.reason != PassedOverReason::EncryptedAlready && entry.reason != PassedOverReason::NotEncrypted)
      printMessage(entry.path + ": " + passedOverText(entry));
  }
  return walk;
}

}  // namespace kv::cli
