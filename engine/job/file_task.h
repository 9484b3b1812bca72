#pragma once

#include <cstdint>
#include <string>

#include "engine/job/file_result.h"
#include "engine/job/run_context.h"

namespace kv {

// The record of one file, shared by the calling thread, the worker and the
// mode transforms; what the run's files share is in `run`.
struct FileTask {
  explicit FileTask(RunContext& context) : run(context) {}

  RunContext& run;
  uint8_t op = 0;
  std::string path;
  // ProgressState: touched only under run.EngineLock.
  int32_t done = 0;
  int32_t cancel = 0;
  int32_t percent = 0;
  int32_t result = 0;
  // What the step made of the file; the step sets it (under run.EngineLock only
  // once the calling thread may read it, that is, before `done`).
  FileResult outcome;
};

// Short locked sections for the worker side; each takes and releases
// the run's lock once.
void setPercent(FileTask& task, int32_t percent);
bool cancelRequested(FileTask& task);

// The step's outcome, set from the worker: a failure with its problem (the
// subject defaults to the source) and the system's errno, a file skipped,
// or a step stopped by Cancel. Each returns the step's result (1, 0, 1).
int failFile(FileTask& task, FileProblem problem, const std::string& subject = std::string(), int error = 0);
int skipFile(FileTask& task);
int cancelFile(FileTask& task);

}  // namespace kv
