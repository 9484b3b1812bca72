#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "engine/ops/host.h"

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

// Processes the files one after another, each on its own worker thread,
// behind a progress window: percent, Cancel, and the "Continue?" question
// after a failed file. Returns when every file was handled, the user
// cancelled, or declined to go on.
void runFileLoop(Host& host, const std::vector<std::string>& files, int op, WindowRef parent,
                 JobSettings& job, KeyMaterial& keys);

// Runs a job whose records the operation's dialog has filled: sets the
// key kind and the overwrite setting, then runs the file loop. Returns 0,
// or 2 for an operation code that is not a file operation (0..4): such a
// code is refused and nothing is done.
int RunJob(Host& host, const std::vector<std::string>& files, int op, WindowRef owner, JobSettings& job,
           KeyMaterial& keys);

}  // namespace kv
