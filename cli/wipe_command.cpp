// korvessan-cli wipe: overwrite, rename and delete files, after the
// window's confirmation (or -y).

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/file_run.h"
#include "cli/terminal_host.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/ops/wipe_steps.h"
#include "engine/settings/settings.h"
#include "platform/atomic_file.h"

namespace kv::cli {

namespace {

struct WipeOptions {
  CLI::Option* rounds = nullptr;
  int roundsValue = 1;
  bool yes = false;
  std::vector<std::string> paths;
};

// The window's question, its count between "wipe" and "file(s)?".
std::string confirmationText(size_t count) {
  std::string text = "Are you sure you want to wipe  file(s)?";
  text.insert(30, std::to_string(count));
  return text;
}

// Whether a pattern of the wipe (wildcards '*' and '?' in its name, every
// other character standing for itself) matches any entry.
bool patternMatches(const std::string& pattern) {
  std::string matcher;
  for (const char c : namePart(pattern)) {
    if (c == '[' || c == '\\') matcher += '\\';
    matcher += c;
  }
  const std::string directory = directoryPart(pattern);
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && ::fnmatch(matcher.c_str(), name.c_str(), 0) == 0) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Why `path` is not handed to the wipe, or "" when it is. The wipe takes
// '*' and '?' in a name as wildcards, so an existing file whose name holds
// one would take every file it matches with it.
std::string refusal(const std::string& path) {
  struct stat st;
  const bool wildcard = namePart(path).find_first_of("*?") != std::string::npos;
  if (::lstat(path.c_str(), &st) != 0) {
    if (!wildcard) return std::strerror(errno);
    return patternMatches(path) ? "" : "no file matches";
  }
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (wildcard)
    return "a name with * or ? would be taken as a pattern matching other files too; rename it first";
  return "";
}

int runWipe(const WipeOptions& o) {
  std::vector<std::string> paths;
  int refused = 0;
  for (const std::string& path : o.paths) {
    if (const std::string why = refusal(path); !why.empty()) {
      printMessage(path + ": " + why);
      ++refused;
    } else {
      paths.push_back(path);
    }
  }
  if (paths.empty()) return kExitFailed;
  if (!o.yes) {
    if (!interactive()) {
      printMessage("wipe asks before it destroys files; without a terminal, confirm with -y");
      return kExitUsage;
    }
    const std::optional<bool> sure = askYesNo(confirmationText(paths.size()));
    if (!sure.value_or(false)) return kExitUsage;
  }

  TerminalHost host({interactive(), stderrIsTerminal(), false});
  FileRuns runs(host, static_cast<int>(o.paths.size()));
  for (int i = 0; i < refused; ++i) runs.refuse();
  JobSettings job(setting::kDefaultMode);
  // For this run only; the setting stays as it is.
  if (o.rounds->count() != 0) job.wipeRoundsOverride = o.roundsValue;
  KeyMaterial keys;
  runs.run(paths, Wipe, job, keys);
  return runs.exitStatus();
}

}  // namespace

Command addWipeCommand(CLI::App& app) {
  auto o = std::make_shared<WipeOptions>();
  CLI::App* c = app.add_subcommand("wipe", "Overwrite, rename and delete files");
  o->rounds = c->add_option("-r,--rounds", o->roundsValue,
                            "Overwrite rounds, 1..99 (default: the Wipe iterations setting)")
                  ->type_name("ROUNDS")
                  ->check(CLI::Range(1, kMaxWipeRounds));
  c->add_flag("-y,--yes", o->yes, "Do not ask for confirmation");
  c->add_option("PATH", o->paths,
                "Files to wipe (a quoted pattern with * or ? in its name wipes every match)")
      ->type_name("")
      ->required();
  return {c, [o] { return runWipe(*o); }};
}

}  // namespace kv::cli
