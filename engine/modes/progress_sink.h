#pragma once

#include <cstdint>

namespace kv {

// Where a transform reports how far it got and learns whether to stop. The
// transforms call it only from the thread that feeds them, at the progress
// points of progress_rule.h.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void setPercent(int32_t percent) = 0;
  virtual bool cancelRequested() = 0;
};

}  // namespace kv
