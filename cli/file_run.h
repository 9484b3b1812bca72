#pragma once

#include <string>
#include <vector>

#include "engine/ops/folder_walk.h"
#include "engine/ops/worker.h"

namespace kv {
struct JobSettings;
struct KeyMaterial;
}  // namespace kv

namespace kv::cli {

class TerminalHost;

// The files of one command, which may take several engine runs (one per
// file, or per key found), and what became of them.
class FileRuns {
 public:
  FileRuns(TerminalHost& host, int totalFiles) : host_(host), totalFiles_(totalFiles) {}

  // What became of one file of the last run.
  struct Result {
    FileResult file;     // the engine's outcome: status, output written, reason
    bool clean = false;  // done
  };

  // Runs the engine over `files` with the filled records. Returns false
  // when the run was stopped (Ctrl-C, or "Continue?" answered No), so no
  // further run should start.
  bool run(const std::vector<std::string>& files, int op, JobSettings& job, KeyMaterial& keys);
  const std::vector<Result>& lastResults() const { return results_; }
  // The files the command will run: the progress line counts their bytes.
  void measure(const std::vector<std::string>& files);
  // A file the command refused before any run (its message was shown).
  void refuse() {
    ++unsuccessful_;
    ++numbered_;
    ++failed_;
  }
  // The entries a walk of folders passed over: the refused ones are failed
  // files of the command, the skipped ones are not files of it.
  void passOver(const FolderWalk& walk);
  // How the command's files ended so far, for a closing account.
  FolderRunCounts counts() const;
  // exitStatus prints the closing account first (a recursive command's).
  void closeWithSummary() { summary_ = true; }
  // Ctrl-C stopped a file after it had changed something (an output
  // written, a file partly overwritten).
  void noteChangedWhenStopped() { changed_ = true; }
  bool stopped() const { return cancelled_; }

  // 0 when every file was processed; 2 when Ctrl-C stopped the command
  // before any file was processed or changed; 1 otherwise. Entries passed
  // over as skipped do not count.
  int exitStatus() const;

 private:
  TerminalHost& host_;
  const int totalFiles_;
  int numbered_ = 0;  // files given a number in the progress line so far
  int processed_ = 0;
  int unsuccessful_ = 0;
  int failed_ = 0;        // refused, or failed in a run
  int skippedFiles_ = 0;  // no output name was settled
  int passedOverSkipped_ = 0;
  bool summary_ = false;
  bool cancelled_ = false;
  bool changed_ = false;
  std::vector<Result> results_;
};

}  // namespace kv::cli
