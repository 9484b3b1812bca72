#pragma once

#include <cstdint>

#include "engine/job/file_task.h"

namespace kv {

// Runs a block loop of n blocks in stretches between progress points:
// body(first, last) processes blocks [first, last). After block i (0-based)
// with r = n - 1 - i blocks still to come, a report is made when r > 0 and r
// is a multiple of `interval`: percent = 100 - floor(100 r / n) first, then
// the cancel flag, each in its own short locked section; the lock is never
// held across blocks. Returns 1 when the flag was seen (the loop stops
// there), otherwise 0. No report follows the last block.
template <class Body>
int runBlocks(FileTask& task, uint32_t n, uint32_t interval, Body&& body) {
  if (n == 0) return 0;
  uint32_t first = 0;
  uint32_t stop = (n - 1) % interval;  // the first block after which r % interval == 0
  while (stop < n - 1) {
    body(first, stop + 1);
    const uint32_t remaining = n - 1 - stop;
    // 64-bit: 100 * r overflows 32 bits for inputs of a few hundred MB.
    setPercent(task, static_cast<int32_t>(100 - uint64_t{100} * remaining / n));
    if (cancelRequested(task)) return 1;
    first = stop + 1;
    stop += interval;
  }
  body(first, n);
  return 0;
}

}  // namespace kv
