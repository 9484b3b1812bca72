#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/job/host.h"

namespace kv {

struct FileTask;
struct JobSettings;
struct KeyMaterial;

// The operation text the progress window shows ("Encrypting...",
// "Decrypting...", "Wiping..."); shared by every run in the process.
extern std::atomic<const char*> operationCaption;
const char* captionFor(int op);

// The thread procedure of one file: runs the operation's step and sets
// `result` and then `done` under EngineLock. No exception leaves it.
int WorkerMain(FileTask* task);

// What became of each file of a run, for callers that report a status of
// their own (the command line). Done means the step returned 0, which also
// covers a file the step skipped or refused with a message of its own, and
// a file that was finished before the step saw a Cancel. Cancelled means the
// step stopped because of a Cancel (the file was not done).
enum class FileOutcome : uint8_t { NotReached, Done, Failed, Cancelled };
struct RunReport {
  std::vector<FileOutcome> outcomes;  // one per file, in the run's order
  bool cancelled = false;             // the run ended because Cancel was pressed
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
// or 2 for an operation code that is not a file operation (0..4): such a
// code is refused and nothing is done. `report` as for runFileLoop.
int runJob(Host& host, const std::vector<std::string>& files, int op, WindowRef owner, JobSettings& job,
           KeyMaterial& keys, RunReport* report = nullptr);

}  // namespace kv
