#include "engine/ops/worker.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "engine/job/file_task.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/ops/file_format.h"
#include "engine/ops/output_naming.h"
#include "engine/ops/pipelines.h"
#include "engine/ops/progress_window.h"
#include "engine/ops/wipe.h"
#include "engine/settings/settings.h"

namespace kv {

std::atomic<const char*> operationCaption{"Encrypting..."};

const char* captionFor(int op) {
  switch (op) {
    case DecryptWithPassword:
    case DecryptWithUserKey: return "Decrypting...";
    case Wipe: return "Wiping...";
    default: return "Encrypting...";
  }
}

namespace {

// The caller polls at this pace while a worker runs: often enough for a
// responsive window and a prompt Cancel, rarely enough to leave the cores to
// the worker.
constexpr auto kPollInterval = std::chrono::milliseconds(5);
constexpr auto kPumpBudget = std::chrono::milliseconds(200);

int runStep(FileTask* task) {
  try {
    switch (task->op) {
      case EncryptWithPassword:
      case EncryptWithUserKey: return EncryptOneFile(task);
      case DecryptWithPassword:
      case DecryptWithUserKey: return DecryptOneFile(task);
      case Wipe: return WipeOneFile(task);
      default: return 0;
    }
  } catch (...) {
    // No exception may leave the thread.
    task->errorText = continueQuestion("Cannot process the file: ", task->path);
    return 1;
  }
}

std::string countText(int index, int count) {
  char text[64];
  std::snprintf(text, sizeof text, "Processing file %d of %d", index, count);
  return text;
}

}  // namespace

int WorkerMain(FileTask* task) {
  if (task == nullptr) return 0;
  {
    std::lock_guard<std::mutex> guard(EngineLock);
    task->done = 0;
  }
  {
    std::lock_guard<std::mutex> guard(EngineLock);
    task->result = 0;
  }
  const int result = runStep(task);
  {
    std::lock_guard<std::mutex> guard(EngineLock);
    task->result = result;
  }
  {
    std::lock_guard<std::mutex> guard(EngineLock);
    task->done = 1;
  }
  EngineSignal.notify_all();
  return 0;
}

namespace {

// Sets the task up for file `index` of the run.
void resetTask(FileTask& task, const std::string& path, int count, int op, ProgressWindow& window,
               JobSettings& job, KeyMaterial& keys, Host& host) {
  task.path = path;
  task.errorText.clear();
  task.progressWindow = &window;
  task.percent = 0;
  task.done = 0;
  task.cancel = 0;
  task.fileCount = count;
  task.keyMaterial = &keys;
  task.jobSettings = &job;
  task.host = &host;
  task.op = static_cast<uint8_t>(op);
}

// Waits for the worker without spinning: dispatches the window's events,
// mirrors the percent, passes Cancel on, and sleeps until the next poll or
// until the worker signals that it is done. Returns whether Cancel was
// pressed.
bool waitForWorker(Host& host, ProgressWindow& window, FileTask& task) {
  bool stopped = false;
  int shown = -1;
  bool done = false;
  while (!done) {
    if (window.cancelRequested()) {
      std::lock_guard<std::mutex> guard(EngineLock);
      task.cancel = 1;
      stopped = true;
    }
    int percent;
    {
      std::lock_guard<std::mutex> guard(EngineLock);
      done = task.done != 0;
      percent = task.percent;
    }
    if (percent != shown) {
      window.view().setPercent(percent);
      shown = percent;
    }
    host.pumpEvents(kPumpBudget);
    if (!done) {
      std::unique_lock<std::mutex> lock(EngineLock);
      EngineSignal.wait_for(lock, kPollInterval, [&task] { return task.done != 0; });
    }
  }
  return stopped;
}

// After a failed file: the window steps aside for the per-file question.
// Returns whether the person wants the run to go on.
bool askToContinue(Host& host, ProgressWindow& window, const std::string& errorText) {
  window.view().setVisible(false);
  const MessageAnswer answer = host.messageBox(errorText, "Korvessan error", MessageButtons::YesNo,
                                               MessageIcon::Warning, host.activeWindow());
  if (answer != MessageAnswer::Yes) return false;
  window.view().setVisible(true);
  return true;
}

}  // namespace

namespace {

// Stops the worker of a run that cannot go on and waits for it: no thread
// object may be destroyed while its thread runs.
void stopWorker(std::thread& worker, FileTask& task) {
  if (!worker.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(EngineLock);
    task.cancel = 1;
  }
  worker.join();
}

// The box for an unexpected error that ended the run.
void reportUnexpectedError(Host& host, const std::string& path, const char* what) {
  std::string text = "An unexpected error stopped the run at the file: \n\n" + path;
  if (what != nullptr && *what != '\0') text += "\n\n" + std::string(what);
  try {
    host.messageBox(text, "Korvessan", MessageButtons::Ok, MessageIcon::Error, 0);
  } catch (...) {
    // The host cannot show anything: the run ends all the same.
  }
}

}  // namespace

void runFileLoop(Host& host, const std::vector<std::string>& files, int op, WindowRef parent,
                 JobSettings& job, KeyMaterial& keys, RunReport* report) {
  ProgressWindow window(host.createProgressView(parent));
  window.onInit();
  window.view().setVisible(true);
  const int count = static_cast<int>(files.size());
  if (report != nullptr) {
    report->outcomes.assign(files.size(), FileOutcome::NotReached);
    report->cancelled = false;
  }
  window.view().setFileRange(count);
  for (const std::string& path : files) job.protectedPaths.add(path);

  const bool encrypting = op == EncryptWithPassword || op == EncryptWithUserKey;
  FileTask task;
  std::thread worker;
  int i = 0;
  bool started = false;  // file i's worker was started
  try {
    for (; i < count; ++i) {
      window.view().setCountText(countText(i + 1, count));
      window.view().setPathText(files[i]);
      window.view().setOperationText(operationCaption.load());
      host.pumpEvents(kPumpBudget);

      resetTask(task, files[i], count, op, window, job, keys, host);
      if (count > 1 && encrypting) job.outputName = outputNameForOneOfSeveral(job.outputDir, files[i]);

      try {
        worker = std::thread(WorkerMain, &task);
      } catch (const std::system_error&) {
        break;  // no thread: the remaining files are not processed
      }
      started = true;
      const bool stopped = waitForWorker(host, window, task);
      worker.join();
      started = false;

      int result;
      std::string errorText;
      {
        std::lock_guard<std::mutex> guard(EngineLock);
        result = task.result;
        errorText = task.errorText;
      }
      if (stopped) {  // Cancel ends the run without a message
        // A file finished before its step saw the Cancel is done all the same.
        if (report != nullptr) {
          report->outcomes[i] = result != 0 ? FileOutcome::Cancelled : FileOutcome::Done;
          report->cancelled = true;
        }
        break;
      }
      if (report != nullptr) report->outcomes[i] = result != 0 ? FileOutcome::Failed : FileOutcome::Done;
      if (result != 0 && !askToContinue(host, window, errorText)) break;
      window.view().stepFile();
    }
  } catch (const std::bad_alloc&) {
    stopWorker(worker, task);
    if (report != nullptr && started) report->outcomes[i] = FileOutcome::Failed;
    throw;  // the operation entry reports exhausted memory
  } catch (const std::exception& e) {
    stopWorker(worker, task);
    if (report != nullptr && started) report->outcomes[i] = FileOutcome::Failed;
    reportUnexpectedError(host, i < count ? files[i] : std::string(), e.what());
  } catch (...) {
    stopWorker(worker, task);
    if (report != nullptr && started) report->outcomes[i] = FileOutcome::Failed;
    reportUnexpectedError(host, i < count ? files[i] : std::string(), nullptr);
  }
  try {
    window.view().setVisible(false);
  } catch (...) {
    // The window goes with the ProgressWindow in any case.
  }
}

int runJob(Host& host, const std::vector<std::string>& files, int op, WindowRef owner, JobSettings& job,
           KeyMaterial& keys, RunReport* report) {
  if (op < EncryptWithPassword || op > Wipe) return 2;
  operationCaption = captionFor(op);
  keys.userKey = (op == EncryptWithUserKey || op == DecryptWithUserKey) ? 1 : 0;
  ReadOverwriteSetting(job);
  runFileLoop(host, files, op, owner, job, keys, report);
  return 0;
}

}  // namespace kv
