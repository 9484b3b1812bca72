#include "engine/job/file_task.h"

namespace kv {

std::mutex EngineLock;
std::condition_variable EngineSignal;

void setPercent(FileTask& task, int32_t percent) {
  std::lock_guard<std::mutex> guard(EngineLock);
  task.percent = percent;
}

bool cancelRequested(FileTask& task) {
  std::lock_guard<std::mutex> guard(EngineLock);
  return task.cancel != 0;
}

}  // namespace kv
