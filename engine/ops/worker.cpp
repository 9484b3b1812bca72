#include "engine/ops/worker.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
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
  } catch (const std::exception&) {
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

void runFileLoop(Host& host, const std::vector<std::string>& files, int op, WindowRef parent,
                 JobSettings& job, KeyMaterial& keys, RunReport* report) {
  ProgressWindow window(host.createProgressView(parent));
  window.onInit();
  window.view().setVisible(true);
  const int count = static_cast<int>(files.size());
  if (report != nullptr) report->outcomes.assign(files.size(), FileOutcome::NotReached);
  window.view().setFileRange(count);
  for (const std::string& path : files) job.protectedPaths.add(path);

  const bool encrypting = op == EncryptWithPassword || op == EncryptWithUserKey;
  FileTask task;
  for (int i = 0; i < count; ++i) {
    window.view().setCountText(countText(i + 1, count));
    window.view().setPathText(files[i]);
    window.view().setOperationText(operationCaption.load());
    host.pumpEvents(kPumpBudget);

    resetTask(task, files[i], count, op, window, job, keys, host);
    if (count > 1 && encrypting) job.outputName = outputNameForOneOfSeveral(job.outputDir, files[i]);

    std::thread worker;
    try {
      worker = std::thread(WorkerMain, &task);
    } catch (const std::system_error&) {
      break;  // no thread: the remaining files are not processed
    }
    const bool stopped = waitForWorker(host, window, task);
    worker.join();

    if (stopped) {  // Cancel ends the run without a message
      if (report != nullptr) report->outcomes[i] = FileOutcome::Cancelled;
      break;
    }
    int result;
    std::string errorText;
    {
      std::lock_guard<std::mutex> guard(EngineLock);
      result = task.result;
      errorText = task.errorText;
    }
    if (report != nullptr) report->outcomes[i] = result != 0 ? FileOutcome::Failed : FileOutcome::Done;
    if (result != 0 && !askToContinue(host, window, errorText)) break;
    window.view().stepFile();
  }
  window.view().setVisible(false);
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
