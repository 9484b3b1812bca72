#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/job/file_result.h"
#include "engine/job/host.h"

namespace kv {

struct FileTask;
struct JobSettings;
class RunSlot;
struct KeyMaterial;

// The operation text the progress window shows ("Encrypting...",
// "Decrypting...", "Wiping...").
const char* captionFor(int op);

// The thread procedure of one file: runs the operation's step and sets
// `result` and then `done` under the run's lock. No exception leaves it.
int WorkerMain(FileTask* task);

// What became of each file of a run, for callers that report a status of
// their own (the command line).
struct RunReport {
  std::vector<FileResult> results;  // one per file, in the run's order
  bool cancelled = false;           // the run ended because Cancel was pressed
};

// Processes the files one after another, each on its own worker thread,
// behind a progress window: percent, Cancel, and the "Continue?" question
// after a failed file. Returns when every file was handled, the user
// cancelled, or declined to go on. `report`, when given, receives every
// file's outcome. An exception from the host while a worker runs stops the
// worker (its Cancel is set) and waits for it; exhausted memory then goes
// on to the caller, any other exception ends the run with an error box
// naming the file and returns normally.
void runFileLoop(Host& host, const std::vector<std::string>& files, int op, WindowRef parent,
                 JobSettings& job, KeyMaterial& keys, RunReport* report = nullptr);

// Runs a job whose records the operation's dialog has filled: sets the
// key kind and the overwrite setting, then runs the file loop. Returns 0,
// or 2 for an operation code that is not a file operation (0..4), and when
// another operation runs in the process (the person is told): nothing is
// done then. `report` as for runFileLoop.
int runJob(Host& host, const std::vector<std::string>& files, int op, WindowRef owner, JobSettings& job,
           KeyMaterial& keys, RunReport* report = nullptr);
// The same for a caller that already holds the process's run slot (the
// operation entry, which takes it before its dialog).
int runJobInSlot(const RunSlot& slot, Host& host, const std::vector<std::string>& files, int op,
                 WindowRef owner, JobSettings& job, KeyMaterial& keys, RunReport* report = nullptr);

}  // namespace kv
