#pragma once

namespace kv {

// The `op` argument of an operation run; the worker keeps it as one byte.
enum OperationCode : int {
  EncryptWithPassword = 0,
  DecryptWithPassword = 1,
  EncryptWithUserKey = 2,
  DecryptWithUserKey = 3,
  Wipe = 4,
  Preferences = 5,
};

}  // namespace kv
