#pragma once

#include <cstdint>

#include "engine/modes/progress_sink.h"

namespace kv::test {

// A progress sink that keeps the last percent reported (-1 until the first
// report) and answers every Cancel poll with the same flag.
class RecordingProgress final : public ProgressSink {
 public:
  explicit RecordingProgress(bool cancel = false) : cancel_(cancel) {}
  void setPercent(int32_t value) override { percent = value; }
  bool cancelRequested() override { return cancel_; }

  int32_t percent = -1;

 private:
  bool cancel_;
};

}  // namespace kv::test
