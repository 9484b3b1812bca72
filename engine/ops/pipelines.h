#pragma once

#include <string>

namespace kv {

struct FileTask;

// The worker steps of the encrypt and decrypt operations. Each returns 0
// when the file was done, skipped by the user, or rejected with a message
// of its own; 1 when it failed (task->errorText holds the question for the
// user) or the user cancelled.
int EncryptOneFile(FileTask* task);
int DecryptOneFile(FileTask* task);

// What the pipelines say of a path that names a folder, a FIFO, a device
// or a socket: such a file is never read.
inline constexpr const char* kNotRegularFile =
    "This is not a regular file (it is a folder, a device or a pipe), so it was not opened: ";

// The per-file question: what + "\n\n" + path + "\n\nContinue?".
inline std::string continueQuestion(const char* what, const std::string& path) {
  return std::string(what) + "\n\n" + path + "\n\nContinue?";
}

}  // namespace kv
