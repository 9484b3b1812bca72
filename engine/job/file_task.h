#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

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
  std::string errorText;
  int32_t fileCount = 0;
  KeyMaterial* keyMaterial = nullptr;
  JobSettings* jobSettings = nullptr;
  Host* host = nullptr;  // message boxes and file dialogs of the worker
};

// Short locked sections for the worker side; each takes and releases
// EngineLock once.
void setPercent(FileTask& task, int32_t percent);
bool cancelRequested(FileTask& task);

}  // namespace kv
