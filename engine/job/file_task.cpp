/*
 * Worker-side helpers. The percent and the cancel flag go through the run's EngineLock. The
 * outcome setters write task.outcome without taking it and return the step's result code.
 */
#include "engine/job/file_task.h"

namespace kv {

void setPercent(FileTask& task, int32_t percent) {
  std::lock_guard<std::mutex> guard(task.run.EngineLock);
  task.percent = percent;
}

bool cancelRequested(FileTask& task) {
  std::lock_guard<std::mutex> guard(task.run.EngineLock);
  return task.cancel != 0;
}

// Each call overwrites all four fields. An empty subject is later read as the source.
int failFile(FileTask& task, FileProblem problem, const std::string& subject, int error) {
  task.outcome.status = FileStatus::Failed;
  task.outcome.problem = problem;
  task.outcome.subject = subject;
  task.outcome.systemError = error;
  return 1;
}

int skipFile(FileTask& task) {
  task.outcome.status = FileStatus::Skipped;
  return 0;
}

int cancelFile(FileTask& task) {
  task.outcome.status = FileStatus::Cancelled;
  return 1;
}

}  // namespace kv
