#pragma once

namespace kv {

// Copies every byte of the open file `from` (from its start) to the end
// of `to`, in kernel-side pieces where the file systems allow and through
// a buffer otherwise. False on any failed read or write.
bool copyFile(int from, int to);

}  // namespace kv
