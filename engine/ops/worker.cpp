#include "engine/ops/worker.h"

#include <sys/stat.h>

#include <algorithm>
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
#include "engine/ops/run_slot.h"
#include "engine/ops/wipe.h"
#include "engine/settings/settings.h"
#include "platform/atomic_file.h"
#include "platform/directory_syncs.h"

namespace kv {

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
    return failFile(*task, FileProblem::CannotProcess);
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
    std::lock_guard<std::mutex> guard(task->run.EngineLock);
    task->done = 0;
    task->result = 0;
  }
  const int result = runStep(task);
  {
    std::lock_guard<std::mutex> guard(task->run.EngineLock);
    task->result = result;
    // A step that did not say otherwise finished its file, or failed it.
    FileResult& outcome = task->outcome;
    if (outcome.status == FileStatus::NotReached) {
      outcome.status = result == 0 ? FileStatus::Done : FileStatus::Failed;
      if (result != 0) outcome.problem = FileProblem::CannotProcess;
    }
  }
  {
    std::lock_guard<std::mutex> guard(task->run.EngineLock);
    task->done = 1;
  }
  task->run.signal.notify_all();
  return 0;
}

namespace {

// Sets the task up for the file at `path` (no worker runs).
void resetTask(FileTask& task, const std::string& path, int op) {
  task.path = path;
  task.outcome = FileResult{};
  task.outcome.source = path;
  task.percent = 0;
  task.done = 0;
  task.cancel = 0;
  task.result = 0;
  task.op = static_cast<uint8_t>(op);
}

// Where a file lies in the bytes of its run: those of the files before it,
// its own, and the run's.
struct ByteSpan {
  uint64_t before = 0;
  uint64_t size = 0;
  uint64_t total = 0;
};

// Waits for the worker without spinning: dispatches the window's events,
// mirrors the percent (and the run's bytes), passes Cancel on, and sleeps
// until the next poll or until the worker signals that it is done. Returns
// whether Cancel was pressed.
bool waitForWorker(Host& host, ProgressWindow& window, FileTask& task, const ByteSpan& bytes) {
  bool stopped = false;
  int shown = -1;
  bool done = false;
  while (!done) {
    if (window.cancelRequested()) {
      std::lock_guard<std::mutex> guard(task.run.EngineLock);
      task.cancel = 1;
      stopped = true;
    }
    int percent;
    {
      std::lock_guard<std::mutex> guard(task.run.EngineLock);
      done = task.done != 0;
      percent = task.percent;
    }
    if (percent != shown) {
      window.view().setPercent(percent);
      const uint64_t part = std::clamp(percent, 0, 100);
      window.view().setBytes(bytes.before + bytes.size / 100 * part + bytes.size % 100 * part / 100,
                             bytes.total);
      shown = percent;
    }
    host.pumpEvents(kPumpBudget);
    if (!done) {
      std::unique_lock<std::mutex> lock(task.run.EngineLock);
      task.run.signal.wait_for(lock, kPollInterval, [&task] { return task.done != 0; });
    }
  }
  return stopped;
}

}  // namespace

namespace {

// Stops the worker of a run that cannot go on and waits for it: no thread
// object may be destroyed while its thread runs.
void stopWorker(std::thread& worker, FileTask& task) {
  if (!worker.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(task.run.EngineLock);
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

namespace {

// One run of the file loop: its progress window, its task and the worker of
// the file in work.
class FileLoop {
 public:
  FileLoop(Host& host, const std::vector<std::string>& files, int op, WindowRef parent, JobSettings& job,
           KeyMaterial& keys, RunReport* report)
      : host_(host),
        files_(files),
        op_(op),
        job_(job),
        report_(report),
        window_(host.createProgressView(parent)) {
    context_.progressWindow = &window_;
    context_.keyMaterial = &keys;
    context_.jobSettings = &job;
    context_.host = &host;
    context_.fileCount = count();
  }

  void run() {
    window_.onInit();
    window_.view().setVisible(true);
    if (report_ != nullptr) {
      report_->results.assign(files_.size(), FileResult{});
      for (size_t i = 0; i < files_.size(); ++i) report_->results[i].source = files_[i];
      report_->cancelled = false;
    }
    window_.view().setFileRange(count());
    measureFiles();
    for (const std::string& path : files_) job_.protectedPaths.add(path);
    try {
      for (current_ = 0; current_ < count(); ++current_) {
        if (!runFile(current_)) break;
      }
    } catch (const std::bad_alloc&) {
      abandon();
      throw;  // the operation entry reports exhausted memory
    } catch (const std::exception& e) {
      abandon();
      reportUnexpectedError(host_, currentPath(), e.what());
    } catch (...) {
      abandon();
      reportUnexpectedError(host_, currentPath(), nullptr);
    }
    try {
      window_.view().setVisible(false);
    } catch (...) {
      // The window goes with the ProgressWindow in any case.
    }
  }

 private:
  int count() const { return static_cast<int>(files_.size()); }

  // The files' sizes, for the bytes of the run (0 for what cannot be
  // looked at: it will be told about as it comes).
  void measureFiles() {
    sizes_.assign(files_.size(), 0);
    totalBytes_ = 0;
    for (size_t i = 0; i < files_.size(); ++i) {
      struct stat status {};
      if (::stat(files_[i].c_str(), &status) == 0 && S_ISREG(status.st_mode))
        sizes_[i] = static_cast<uint64_t>(status.st_size);
      totalBytes_ += sizes_[i];
    }
    doneBytes_ = 0;
    window_.view().setBytes(0, totalBytes_);
  }

  std::string currentPath() const { return current_ < count() ? files_[current_] : std::string(); }

  void record(int i, const FileResult& result) {
    if (report_ != nullptr) report_->results[i] = result;
  }

  // Processes file i on a worker; false when the run ends with it.
  bool runFile(int i) {
    window_.view().setCountText(countText(i + 1, count()));
    window_.view().setPathText(files_[i]);
    window_.view().setOperationText(captionFor(op_));
    host_.pumpEvents(kPumpBudget);
    // A Cancel pressed before the file's step begins ends the run here.
    if (window_.cancelRequested()) {
      if (report_ != nullptr) report_->cancelled = true;
      return false;
    }

    resetTask(task_, files_[i], op_);
    const bool encrypting = op_ == EncryptWithPassword || op_ == EncryptWithUserKey;
    if (count() > 1 && encrypting) {
      const bool beside = job_.foundInFolders.contains(files_[i]);
      job_.outputName =
          outputNameForOneOfSeveral(beside ? directoryPart(files_[i]) : job_.outputDir, files_[i]);
    }

    try {
      worker_ = std::thread(WorkerMain, &task_);
    } catch (const std::system_error&) {
      return false;  // no thread: the remaining files are not processed
    }
    started_ = true;
    const bool stopped = waitForWorker(host_, window_, task_, {doneBytes_, sizes_[i], totalBytes_});
    doneBytes_ += sizes_[i];
    window_.view().setBytes(doneBytes_, totalBytes_);
    worker_.join();
    started_ = false;

    FileResult result;
    {
      std::lock_guard<std::mutex> guard(context_.EngineLock);
      result = task_.outcome;
    }
    if (stopped) {  // Cancel ends the run without a message
      // A file finished before its step saw the Cancel is done all the same.
      if (result.status == FileStatus::Failed) result.status = FileStatus::Cancelled;
      record(i, result);
      if (report_ != nullptr) report_->cancelled = true;
      host_.fileFinished(result, window_.view().handle(), false);
      return false;
    }
    record(i, result);
    // The window steps aside for the box about the file.
    const bool filesRemain = i + 1 < count();
    const bool tells = fileMessages(result, filesRemain).tells();
    if (tells) window_.view().setVisible(false);
    if (!host_.fileFinished(result, window_.view().handle(), filesRemain)) return false;
    if (tells) window_.view().setVisible(true);
    window_.view().stepFile();
    return true;
  }

  // After an exception: the worker is stopped and joined before anything
  // unwinds, and its file counts as failed.
  void abandon() {
    stopWorker(worker_, task_);
    if (started_) {
      FileResult failed;
      failed.status = FileStatus::Failed;
      failed.problem = FileProblem::CannotProcess;
      failed.source = currentPath();
      record(current_, failed);
    }
  }

  Host& host_;
  const std::vector<std::string>& files_;
  int op_;
  JobSettings& job_;
  RunReport* report_;
  ProgressWindow window_;
  RunContext context_;
  FileTask task_{context_};
  std::thread worker_;
  int current_ = 0;
  bool started_ = false;                     // the current file's worker was started and not yet joined
  std::vector<uint64_t> sizes_;              // of each file, as the run began
  uint64_t totalBytes_ = 0, doneBytes_ = 0;  // of the run, and of the files finished
};

}  // namespace

void runFileLoop(Host& host, const std::vector<std::string>& files, int op, WindowRef parent,
                 JobSettings& job, KeyMaterial& keys, RunReport* report) {
  FileLoop(host, files, op, parent, job, keys, report).run();
}

int runJob(Host& host, const std::vector<std::string>& files, int op, WindowRef owner, JobSettings& job,
           KeyMaterial& keys, RunReport* report) {
  if (op < EncryptWithPassword || op > Wipe) return 2;
  const RunSlot slot;
  if (!acceptRun(slot, host)) return 2;
  return runJobInSlot(slot, host, files, op, owner, job, keys, report);
}

int runJobInSlot(const RunSlot& slot, Host& host, const std::vector<std::string>& files, int op,
                 WindowRef owner, JobSettings& job, KeyMaterial& keys, RunReport* report) {
  if (op < EncryptWithPassword || op > Wipe || !slot.held()) return 2;
  keys.userKey = (op == EncryptWithUserKey || op == DecryptWithUserKey) ? 1 : 0;
  ReadOverwriteSetting(job);
  // Without a caller's, the run's new names are made durable as it ends.
  const bool ownSyncs = !job.directorySyncs;
  if (ownSyncs) job.directorySyncs = std::make_shared<DirectorySyncs>();
  runFileLoop(host, files, op, owner, job, keys, report);
  if (ownSyncs) {
    job.directorySyncs->flush();
    job.directorySyncs.reset();
  }
  return 0;
}

}  // namespace kv
