#pragma once

#include <functional>
#include <string>

namespace kv::test {

// Makes the calling process, and every process it starts, meet only file
// systems without unnamed files: an open with O_TMPFILE fails with
// EOPNOTSUPP, as it does where a file system does not support it, so that
// AtomicFile falls back to a hidden named file. There is no way back: call
// it in a child process only. False when the kernel refused.
bool refuseUnnamedFiles();

// Runs `body` in a forked child that refuses unnamed files and returns
// what `body` returned, or a text that says why there is none. The child
// ends with _exit: nothing of the test framework runs there, so `body`
// reports through its text, not through assertions.
std::string runWithoutUnnamedFiles(const std::function<std::string()>& body);

}  // namespace kv::test
