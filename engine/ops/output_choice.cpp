#include "engine/ops/output_choice.h"

#include <sys/stat.h>

#include "engine/job/file_task.h"
#include "engine/job/host.h"
#include "engine/job/job_settings.h"
#include "engine/job/operation_code.h"
#include "engine/ops/progress_window.h"
#include "platform/atomic_file.h"

namespace kv {

namespace {

// Whether an output may take the place of the existing `path`: only a
// regular file, reached directly or through symbolic links, may go.
bool isReplaceable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether `path` exists and may not be replaced; sets the task's outcome.
bool refusedOutput(FileTask& task, const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || isReplaceable(path)) return false;
  failFile(task, FileProblem::OutputNotRegularFile, path);
  return true;
}

}  // namespace

std::optional<OutputChoice> ChooseOutputPath(FileTask& task) {
  JobSettings& job = *task.run.jobSettings;
  const bool encrypting = task.op == EncryptWithPassword || task.op == EncryptWithUserKey;
  const std::string proposed =
      (task.run.fileCount == 1 && encrypting) ? job.outputDir + job.outputName : job.outputName;

  if (refusedOutput(task, proposed)) return std::nullopt;
  struct stat st;
  const bool exists = ::lstat(proposed.c_str(), &st) == 0;
  const bool isProtected = exists && job.protectedPaths.contains(proposed);
  if (!exists || (job.overwrite != 0 && !isProtected && !job.keepExisting))
    return OutputChoice{proposed, job.overwrite != 0};

  // Ask for another name; a choice that would replace one of the run's own
  // files is asked again.
  FileDialogRequest request;
  request.owner = task.run.progressWindow != nullptr ? task.run.progressWindow->handle() : 0;
  request.initialDirectory = directoryPart(proposed);
  const std::string name = namePart(proposed);
  const auto dot = name.rfind('.');
  request.fileName = dot == std::string::npos ? name : name.substr(0, dot);
  request.filters.emplace_back("All files (*.*)", "*.*");
  if (encrypting) {
    request.filters.emplace_back("Korvessan encrypted files (*.kvp)", "*.kvp");
    request.defaultExtension = "kvp";
  } else if (dot != std::string::npos) {
    request.defaultExtension = name.substr(dot + 1);
  }
  request.selectedFilter = 0;
  request.promptOverwrite = true;
  using Refusal = FileDialogRequest::Refusal;
  request.refusedPath = proposed;
  request.refusal = isProtected        ? Refusal::RunsOwn
                    : job.keepExisting ? Refusal::KeptExisting
                                       : Refusal::Exists;
  while (true) {
    std::optional<std::string> chosen = task.run.host->saveFileDialog(request);
    if (!chosen) {
      skipFile(task);
      return std::nullopt;
    }
    // A name that would replace one of the run's own files, or an existing
    // file the run keeps, is asked again, saying why.
    struct stat chosenStatus;
    const bool chosenExists = ::lstat(chosen->c_str(), &chosenStatus) == 0;
    if (job.protectedPaths.contains(*chosen) || (job.keepExisting && chosenExists)) {
      request.refusedPath = *chosen;
      request.refusal = job.protectedPaths.contains(*chosen) ? Refusal::RunsOwn : Refusal::KeptExisting;
      continue;
    }
    if (refusedOutput(task, *chosen)) return std::nullopt;
    return OutputChoice{*chosen, true};
  }
}

}  // namespace kv
