/*
 * Builds the texts shown for a run over folders: the wipe question, the box for a walk that found
 * nothing, and the closing account. The wipe question gives one line per given folder with its
 * file count, then the files given beside the folders. countOutcomes adds the walk's own skipped
 * and refused entries to the per-file statuses of the RunReport, and folderRunReportText builds
 * its account on those counts. indentedLines caps every list at kLinesShown lines.
 */
#include "engine/proc/folder_run.h"

#include "engine/job/operation_code.h"
#include "engine/proc/run_operation.h"
#include "platform/atomic_file.h"

namespace kv {

namespace {

constexpr size_t kLinesShown = 5;

std::string filesText(int count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

// The lines of `lines` shown, each indented, then "and N more".
std::string indentedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size() && i < kLinesShown; ++i) text += "\n    " + lines[i];
  // With 8 lines, the first five are shown, then "and 3 more".
  if (lines.size() > kLinesShown) text += "\n    and " + std::to_string(lines.size() - kLinesShown) + " more";
  return text;
}

}  // namespace

std::string folderWipeQuestionText(const FolderWalk& walk) {
  std::vector<std::string> lines;
  for (const FolderWalk::GivenFolder& folder : walk.givenFolders)
    lines.push_back(filesText(folder.files) + " under " + folder.path);
  for (size_t i = 0; i < walk.files.size(); ++i) {
    // Files found under a given folder are covered by that folder's line, so only the others are
    // named here.
    if (!walk.foundInFolder[i]) lines.push_back(namePart(walk.files[i]));
  }
  return wipeConfirmationText(static_cast<int>(walk.files.size())) + "\n" + indentedLines(lines) +
         "\n\nThe folders the wipe leaves empty are removed too." + "\n\nWiped files cannot be recovered.";
}

std::string nothingFoundText(int op, const FolderWalk& walk) {
  std::string text;
  switch (walkPurposeOf(op)) {
    case WalkPurpose::Encrypt: text = "There is no file to encrypt in the folder:"; break;
    case WalkPurpose::Decrypt: text = "There is no encrypted file (.kvp) in the folder:"; break;
    case WalkPurpose::Wipe: text = "There is no file to wipe in the folder:"; break;
  }
  // With no given folder, the first passed-over entry's path is shown instead; with neither, the
  // text ends in an empty line.
  std::string folder;
  if (!walk.givenFolders.empty()) {
    folder = walk.givenFolders.front().path;
  } else if (!walk.passedOver.empty()) {
    folder = walk.passedOver.front().path;
  }
  return text + "\n\n" + folder;
}

FolderRunCounts countOutcomes(const FolderWalk& walk, const RunReport& report) {
  FolderRunCounts counts;
  // The walk's skipped and refused entries never reach the file loop, so they seed the counts
  // before the report's statuses are added.
  counts.skipped = walk.skippedCount();
  counts.failed = walk.refusedCount();
  for (const FileResult& result : report.results) {
    switch (result.status) {
      case FileStatus::Done: ++counts.done; break;
      case FileStatus::Skipped: ++counts.skipped; break;
      case FileStatus::Failed: ++counts.failed; break;
      case FileStatus::Cancelled:
      // A file cancelled mid-run and a file the run never reached both count as not done.
      case FileStatus::NotReached: ++counts.notDone; break;
    }
  }
  return counts;
}

std::string folderRunReportText(const FolderWalk& walk, const RunReport& report, int op, int foldersRemoved) {
  const FolderRunCounts counts = countOutcomes(walk, report);
  std::string text = folderRunSummary(counts) + ".";
  std::vector<std::string> refused;
  for (const PassedOver& entry : walk.passedOver) {
    // Skipped entries are only counted; only refused entries are named, each with its reason.
    if (!entry.skipped()) refused.push_back(entry.path + ": " + passedOverText(entry));
  }
  if (!refused.empty()) text += "\n" + indentedLines(refused);
  if (op == Wipe) {
    text += "\n\n" + std::to_string(foldersRemoved) +
            (foldersRemoved == 1 ? " emptied folder removed." : " emptied folders removed.");
  }
  return text;
}

}  // namespace kv
