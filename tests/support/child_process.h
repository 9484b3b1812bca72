#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kv::test {

// A process started by a test and stopped by its process id. It also ends
// when the test process dies.
struct Child {
  pid_t pid = -1;
  std::string firstLine;  // the first line it wrote to the descriptor startChild was given
};

// Starts `argv` (the program is looked up in PATH). With `lineFd` >= 0 that
// descriptor of the child is a pipe, and the call waits up to `lineSeconds`
// for the first line written there (left empty when none came). With
// `outputFile` set, the child's standard output and error are appended to
// that file. pid stays -1 when the process could not be made.
Child startChild(const std::vector<std::string>& argv, int lineFd = -1, const std::string& outputFile = {},
                 int lineSeconds = 20);

// Waits up to `seconds` for the child to end and reaps it: its wait status,
// or -1 while it still runs (or when it was not running).
int waitForExit(Child& child, int seconds);

// Ends the child: SIGTERM, and SIGKILL if it is still there after
// `graceSeconds`. Reaps it.
void stopChild(Child& child, int graceSeconds = 10);

// Runs a tool to its end (at most `seconds`, then it is stopped) and returns
// what it wrote to its standard output; `ok` tells whether it ended with
// status 0 in time.
std::string runTool(const std::vector<std::string>& argv, int seconds, bool* ok = nullptr);

// A private X server (Xvfb) with one screen of the given size, on a display
// number it picks itself: firstLine is that number once it accepts clients,
// empty when it did not start.
Child startXServer(int width = 1280, int height = 800);

// Writes the leak-checker suppressions `list` to `path` and adds that file
// to LSAN_OPTIONS, for the processes started from now on (sanitizer
// builds check them for leaks at exit); false when it could not be written.
bool passLeakSuppressions(const std::string& path, const std::string& list);

// "exit code N", "signal N" or the raw wait status, for messages.
std::string waitStatusText(int status);

// Processes started on a test's behalf by the ones it started (a bus's
// daemons, a compositor's clients), found by the private runtime folder
// they carry in their environment (XDG_RUNTIME_DIR=`runtimeDir`); the test
// process itself is left out.
std::vector<pid_t> processesOfRuntime(const std::string& runtimeDir);
// Ends each of them (SIGTERM, then SIGKILL after `graceSeconds`); true
// when none is left.
bool stopProcessesOfRuntime(const std::string& runtimeDir, int graceSeconds = 5);

}  // namespace kv::test
