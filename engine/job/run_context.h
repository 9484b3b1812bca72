#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kv {

class Host;
struct JobSettings;
struct KeyMaterial;
class ProgressWindow;  // engine/ops/progress_window.h

// What every file of one run shares with the worker in work: the lock and
// signal over the tasks' progress state, the run's progress window,
// settings copy, key and host. The file loop makes one per run; nothing of
// it is kept between runs, so two runs (in tests, or one after another)
// never share a lock or a setting.
struct RunContext {
  // Guards every access to the ProgressState fields of the run's tasks
  // (done, cancel, percent, result). Holders never block or call out while
  // holding it. One run holds the library at a time (RunSlot), so this is
  // the only such lock in use.
  std::mutex EngineLock;
  // Notified (with EngineLock) when a worker sets `done`, so the calling
  // thread's wait loop can sleep between polls instead of spinning.
  std::condition_variable signal;

  ProgressWindow* progressWindow = nullptr;
  KeyMaterial* keyMaterial = nullptr;
  JobSettings* jobSettings = nullptr;
  Host* host = nullptr;  // message boxes and file dialogs of the worker
  int32_t fileCount = 0;
};

}  // namespace kv
