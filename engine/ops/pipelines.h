#pragma once

namespace kv {

struct FileTask;

// The worker steps of the encrypt and decrypt operations. Each returns 0
// when the file was done, skipped by the user, or rejected with a message
// of its own; 1 when it failed (task->errorText holds the question for the
// user) or the user cancelled.
int EncryptOneFile(FileTask* task);
int DecryptOneFile(FileTask* task);

}  // namespace kv
