#pragma once

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/file_manager_menus/file_manager_menus.h"

namespace kv::test {

// The menu a handler normally builds.
shell::HandlerMenu normalMenu();

// A folder of its own under $TMPDIR (or /tmp), removed again at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Every entry below a folder: its kind, permission bits and content.
struct TreeEntry {
  char kind;  // 'd' folder, 'f' file, 'l' link
  mode_t mode;
  std::string content;  // file content or link target
  bool operator==(const TreeEntry&) const = default;
};
using TreeSnapshot = std::map<std::string, TreeEntry>;
TreeSnapshot snapshot(const std::string& root);
// The differences, one line each; empty when equal.
std::string describeDifferences(const TreeSnapshot& before, const TreeSnapshot& after);

void writeFile(const std::string& path, const std::string& content, mode_t mode = 0644);
std::string readFile(const std::string& path);
void makeFolder(const std::string& path);

// A key file as its readers see it: group -> key -> value, values
// unescaped (\s \n \t \r \\). Anything else fails the test.
using KeyFile = std::map<std::string, std::map<std::string, std::string>>;
KeyFile parseKeyFile(const std::string& text);

// An Exec line with its field codes replaced: %% by '%', %F by the files,
// each single-quoted as GLib's g_shell_quote does. Any other code fails.
std::optional<std::string> expandFieldCodes(const std::string& exec, const std::vector<std::string>& files);

// The arguments a launcher runs for an Exec line, or nullopt when its
// quoting breaks the desktop entry specification: first the field codes
// (%% is '%', %F the files, each shell-quoted), then the line is split
// like a POSIX shell word list (single quotes; double quotes where '\'
// escapes " \ ` $ and newline; '\' outside quotes).
std::optional<std::vector<std::string>> launchArguments(const std::string& exec,
                                                        const std::vector<std::string>& files);

// Runs `argv` and waits; returns its exit status (-1 when it did not run).
int runProgram(const std::vector<std::string>& argv);

// A program standing in for the shell host: it writes its $0 and arguments,
// each followed by a NUL, to the file named by $KV_ARGV_RECORD.
void writeRecordingHost(const std::string& path);
// What the recording host wrote, split at the NULs.
std::vector<std::string> recordedArguments(const std::string& recordPath);

}  // namespace kv::test
