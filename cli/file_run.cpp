#include "cli/file_run.h"

#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "cli/terminal_host.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/ops/worker.h"

namespace kv::cli {

bool FileRuns::run(const std::vector<std::string>& files, int op, JobSettings& job, KeyMaterial& keys) {
  const int count = static_cast<int>(files.size());
  if (interrupted()) {
    // Ctrl-C before the run began: nothing is started.
    cancelled_ = true;
    numbered_ += count;
    return false;
  }
  host_.beginRun(job, op, count, numbered_ + 1, totalFiles_);
  numbered_ += count;
  RunReport report;
  runJob(host_, files, op, 0, job, keys, &report);
  bool goOn = true;
  for (int i = 0; i < count; ++i) {
    const FileOutcome outcome =
        i < static_cast<int>(report.outcomes.size()) ? report.outcomes[i] : FileOutcome::NotReached;
    if (outcome == FileOutcome::Done && !host_.hadTrouble(i)) {
      ++processed_;
    } else {
      ++unsuccessful_;
    }
    if (outcome == FileOutcome::Cancelled) cancelled_ = true;
    if (outcome == FileOutcome::NotReached) goOn = false;
  }
  return goOn && !cancelled_;
}

int FileRuns::exitStatus() const {
  if (cancelled_ && processed_ == 0) return kExitUsage;
  return unsuccessful_ == 0 && processed_ == totalFiles_ ? kExitOk : kExitFailed;
}

}  // namespace kv::cli
