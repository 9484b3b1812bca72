#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/job/file_result.h"

namespace kv {

class Host;
struct JobSettings;
struct KeyMaterial;
class ProgressWindow;  // engine/ops/progress_window.h

// Guards every access to the ProgressState fields of a FileTask (done,
// cancel, percent, result) and to the progress window's cancel flag.
// Holders never block or call out while holding it.
extern std::mutex EngineLock;
// Notified (with EngineLock) when a worker sets `done`, so the calling
// thread's wait loop can sleep between polls instead of spinning.
extern std::condition_variable EngineSignal;

// The record of one file, shared by the calling thread, the worker and the
// mode transforms.
struct FileTask {
  ProgressWindow* progressWindow = nullptr;
  uint8_t op = 0;
  std::string path;
  // ProgressState: touched only under EngineLock.
  int32_t done = 0;
  int32_t cancel = 0;
  int32_t percent = 0;
  int32_t result = 0;
  // What the step made of the file; the step sets it (under EngineLock
  // only once the calling thread may read it, that is, before `done`).
  FileResult outcome;
  int32_t fileCount = 0;
  KeyMaterial* keyMaterial = nullptr;
  JobSettings* jobSettings = nullptr;
  Host* host = nullptr;  // message boxes and file dialogs of the worker
};

// Short locked sections for the worker side; each takes and releases
// EngineLock once.
void setPercent(FileTask& task, int32_t percent);
bool cancelRequested(FileTask& task);

// The step's outcome, set from the worker: a failure with its problem (the
// subject defaults to the source) and the system's errno, a file skipped,
// or a step stopped by Cancel. Each returns the step's result (1, 0, 1).
int failFile(FileTask& task, FileProblem problem, const std::string& subject = std::string(), int error = 0);
int skipFile(FileTask& task);
int cancelFile(FileTask& task);

}  // namespace kv
