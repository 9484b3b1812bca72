#pragma once

#include <cstdint>

#include "engine/modes/progress_sink.h"

namespace kv {

// The progress points of a block loop of n blocks: after block i (0-based)
// with r = n - 1 - i blocks still to come, a report is made when r > 0 and r
// is a multiple of `interval`: percent = 100 - floor(100 r / n) first, then
// the cancel flag, each one call to the sink; nothing is held across
// blocks. No report follows the last block.
//
// The blocks may arrive in pieces of any size (a file read in chunks);
// the points fall on the same blocks however the loop is cut.
class BlockProgress {
 public:
  BlockProgress(ProgressSink& sink, uint32_t n, uint32_t interval)
      : sink_(sink), n_(n), interval_(interval), stop_(n == 0 ? 0 : (n - 1) % interval) {}

  // Processes the next `count` blocks with body(first, last) on indexes
  // relative to the piece, stopping at each point inside it to report.
  // Returns 1 when a point saw the cancel flag (the loop stops there).
  template <class Body>
  int serial(uint32_t count, Body&& body) {
    const uint32_t base = next_, end = next_ + count;
    while (hasPointBefore(end)) {
      body(next_ - base, stop_ + 1 - base);
      next_ = stop_ + 1;
      if (reportAndPoll() != 0) return 1;
    }
    if (next_ < end) body(next_ - base, end - base);
    next_ = end;
    return 0;
  }

  // Makes the percents run from `percent` instead of 0, for a body whose
  // file had steps before it: 100 - floor((100 - percent) r / n).
  void startAt(int32_t percent) { start_ = static_cast<uint32_t>(percent); }

  // Makes the reports of the next `count` blocks, already processed all at
  // once (the modes whose blocks are independent).
  int replay(uint32_t count) {
    const uint32_t end = next_ + count;
    while (hasPointBefore(end)) {
      next_ = stop_ + 1;
      if (reportAndPoll() != 0) return 1;
    }
    next_ = end;
    return 0;
  }

 private:
  bool hasPointBefore(uint32_t end) const { return n_ != 0 && stop_ < n_ - 1 && stop_ < end; }
  int reportAndPoll() {
    const uint32_t remaining = n_ - 1 - stop_;
    // 64-bit: 100 * r overflows 32 bits for inputs of a few hundred MB.
    sink_.setPercent(static_cast<int32_t>(100 - uint64_t{100 - start_} * remaining / n_));
    if (sink_.cancelRequested()) return 1;
    stop_ += interval_;
    return 0;
  }

  ProgressSink& sink_;
  uint32_t n_, interval_;
  uint32_t next_ = 0;   // index of the next block to process
  uint32_t stop_;       // the next block after which a report may fall
  uint32_t start_ = 0;  // the percent the body starts from
};

}  // namespace kv
