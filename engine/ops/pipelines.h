#pragma once

#include <string>

namespace kv {

struct FileTask;

// The worker steps of the encrypt and decrypt operations. Each leaves what
// became of the file in task->outcome and returns 0 when the file was done
// or skipped, 1 otherwise.
int EncryptOneFile(FileTask* task);
int DecryptOneFile(FileTask* task);

}  // namespace kv
