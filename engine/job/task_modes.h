#pragma once

#include <cstdint>

#include "engine/modes/mode_key.h"
#include "engine/modes/progress_sink.h"

namespace kv {

struct FileTask;
struct KeyMaterial;

// A file's task as the progress sink of its transforms: each report and
// each Cancel poll is one short section under the run's lock, never held across
// blocks, so the calling thread's progress loop sees the percent move.
class TaskProgress final : public ProgressSink {
 public:
  explicit TaskProgress(FileTask& task) : task_(task) {}
  void setPercent(int32_t percent) override;
  bool cancelRequested() override;

 private:
  FileTask& task_;
};

// The job's cipher key and IV as a transform reads them; valid while
// `keys` is.
ModeKey modeKeyOf(const KeyMaterial& keys);

}  // namespace kv
