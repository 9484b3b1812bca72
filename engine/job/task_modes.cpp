/*
 * Adapts a file task into the progress sink that transforms report to, and builds the ModeKey for
 * the job's key and IV.
 */
#include "engine/job/task_modes.h"

#include "engine/job/file_task.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"

namespace kv {

void TaskProgress::setPercent(int32_t percent) { kv::setPercent(task_, percent); }

bool TaskProgress::cancelRequested() {
  // The stage-point hook, if set, runs before each cancel poll.
  if (task_.run.jobSettings != nullptr && task_.run.jobSettings->onStagePoint)
    task_.run.jobSettings->onStagePoint(task_);
  return kv::cancelRequested(task_);
}

ModeKey modeKeyOf(const KeyMaterial& keys) {
  return {{keys.key.data(), keys.key.length()}, {keys.iv.data(), keys.iv.length()}};
}

}  // namespace kv
