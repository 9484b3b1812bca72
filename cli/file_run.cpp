/*
 * Counts what becomes of a command's files across several engine runs, and turns those counts into
 * a closing account and an exit status. run hands one batch to runJob through the shared
 * TerminalHost, numbers the batch in the progress line, and adds each file's outcome to the
 * tallies. refuse and passOver count files that were turned away before any run. exitStatus reads
 * every tally, so it belongs after the last run and refusal.
 */
#include "cli/file_run.h"

#include <sys/stat.h>

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "cli/terminal_host.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"

namespace kv::cli {

// Results are reset for each batch, so lastResults only ever describes the latest call.
bool FileRuns::run(const std::vector<std::string>& files, int op, JobSettings& job, KeyMaterial& keys) {
  const int count = static_cast<int>(files.size());
  results_.assign(files.size(), Result{});
  // When interrupted before the start, each file of the batch is still numbered and counted
  // unsuccessful, but no FileResult reaches it.
  if (interrupted()) {
    // Ctrl-C before the run began: nothing is started.
    cancelled_ = true;
    numbered_ += count;
    unsuccessful_ += count;
    return false;
  }
  // The batch starts at the next free number: after 3 numbered files, a batch of one shows as file
  // 4 of totalFiles_.
  host_.beginRun(numbered_ + 1, totalFiles_);
  numbered_ += count;
  RunReport report;
  runJob(host_, files, op, 0, job, keys, &report);
  bool goOn = true;
  for (int i = 0; i < count; ++i) {
    Result& result = results_[static_cast<size_t>(i)];
    // Files past the end of the report's results keep a default FileResult.
    if (i < static_cast<int>(report.results.size())) result.file = report.results[static_cast<size_t>(i)];
    result.clean = result.file.status == FileStatus::Done;
    if (result.clean) {
      ++processed_;
    } else {
      ++unsuccessful_;
    }
    if (result.file.status == FileStatus::Failed) ++failed_;
    if (result.file.status == FileStatus::Skipped) ++skippedFiles_;
    if (result.file.status == FileStatus::Cancelled) cancelled_ = true;
    if (result.file.status == FileStatus::NotReached) goOn = false;
  }
  // cancelled_ is never reset, so after one cancelled run every later call also returns false.
  return goOn && !cancelled_;
}

void FileRuns::measure(const std::vector<std::string>& files) {
  uint64_t total = 0;
  for (const std::string& file : files) {
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode))
      total += static_cast<uint64_t>(status.st_size);
  }
  host_.setCommandBytes(total);
}

void FileRuns::passOver(const FolderWalk& walk) {
  for (const PassedOver& entry : walk.passedOver) {
    if (entry.skipped()) {
      ++passedOverSkipped_;
    } else {
      refuse();
    }
  }
}

FolderRunCounts FileRuns::counts() const {
  FolderRunCounts counts;
  counts.done = processed_;
  counts.skipped = passedOverSkipped_ + skippedFiles_;
  counts.failed = failed_;
  // Entries passed over as skipped are not part of totalFiles_, so they are not subtracted here:
  // 10 files with 6 done, 1 skipped and 2 failed leave 1 not done.
  counts.notDone = totalFiles_ - processed_ - skippedFiles_ - failed_;
  return counts;
}

int FileRuns::exitStatus() const {
  if (summary_) printMessage(folderRunSummary(counts()));
  if (cancelled_) {
    const int left = totalFiles_ - processed_;
    printMessage(std::string("stopped by ") + interruptName() + ": " + std::to_string(processed_) + " of " +
                 std::to_string(totalFiles_) + " file(s) done, " + std::to_string(left) + " not");
    // Status 2 needs both conditions: nothing processed and nothing changed
    // (noteChangedWhenStopped).
    return processed_ == 0 && !changed_ ? kExitUsage : kExitFailed;
  }
  // Any refusal or unfinished file gives 1, even when the other files were done.
  return unsuccessful_ == 0 && processed_ == totalFiles_ ? kExitOk : kExitFailed;
}

}  // namespace kv::cli
