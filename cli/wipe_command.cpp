// korvessan-cli wipe: overwrite, rename and delete files, after the
// window's confirmation (or -y).

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/file_run.h"
#include "cli/folder_arguments.h"
#include "cli/input_files.h"
#include "cli/terminal_host.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/ops/wipe_steps.h"
#include "engine/proc/folder_run.h"
#include "engine/proc/run_operation.h"
#include "engine/settings/settings.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"

namespace kv::cli {

namespace {

// rounds points at the -r option, so runWipe can tell whether it was given; roundsValue is used
// only then.
struct WipeOptions {
  CLI::Option* rounds = nullptr;
  int roundsValue = 1;
  bool yes = false;
  bool recursive = false;
  std::vector<std::string> paths;
};

// The window's question, its count between "wipe" and "file(s)?".
std::string wipeRoundsRange() {
  // Gives "LOW..HIGH" from the setting limits, for the -r help text and its error message.
  return std::to_string(setting::kMinWipeIterations) + ".." + std::to_string(setting::kMaxWipeIterations);
}

// Only '*' and '?' count as wildcards; expand escapes '[', so it stands for itself.
bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// Why the entry `path` is not handed to the wipe, or "" when it is a
// regular file the wipe can take by its exact name.
std::string entryRefusal(const std::string& path) {
  struct stat st;
  // lstat examines a symbolic link itself, never its target; a failure returns the system's text
  // for errno.
  if (::lstat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISLNK(st.st_mode))
    return "is a symbolic link; nothing was wiped (name the file it points to if that is meant)";
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode))
    return "not a regular file (" + std::string(fileKindName(st.st_mode)) + "); nothing was wiped";
  // The wipe takes '*' and '?' in a name as wildcards, so such a file would
  // take every file it matches with it.
  if (hasWildcard(namePart(path)))
    return "a name with * or ? would be taken as a pattern matching other files too; rename it first";
  return "";
}

// The regular files a pattern ('*' and '?' in its name, never matching a
// leading dot, every other character standing for itself) matches, in
// name order; `others` counts the matches that are no regular files.
std::vector<std::string> expand(const std::string& pattern, int& others) {
  std::string matcher;
  for (const char c : namePart(pattern)) {
    // '[' and '\' get a backslash so fnmatch takes them literally: "a[1]*" becomes "a\[1]*", which
    // matches "a[1]x".
    if (c == '[' || c == '\\') matcher += '\\';
    matcher += c;
  }
  const std::string directory = directoryPart(pattern);
  std::vector<std::string> names;
  // A directory that cannot be opened yields no names, so the caller reports that no file matches.
  if (DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str())) {
    while (const struct dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      // FNM_PERIOD makes a leading dot match only a literal dot, so "*" passes over ".profile".
      if (name != "." && name != ".." && ::fnmatch(matcher.c_str(), name.c_str(), FNM_PERIOD) == 0)
        names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> files;
  others = 0;
  for (const std::string& name : names) {
    struct stat st;
    // lstat again: symbolic links, folders and other entries are counted in others and left out.
    if (::lstat((directory + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      files.push_back(directory + name);
    } else {
      ++others;
    }
  }
  return files;
}

// Whether a file is no longer as it was: gone, or written to.
bool changedSince(const std::string& path, const struct stat& before) {
  struct stat now;
  if (::lstat(path.c_str(), &now) != 0) return true;
  return now.st_ino != before.st_ino || now.st_size != before.st_size ||
         now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
}

// Splits the arguments into folders (with -R), exact names and patterns and refuses what the wipe
// may not take; then it confirms, wipes, and notes the files a cancel left altered.
int runWipe(const WipeOptions& o) {
  std::vector<std::string> paths;
  int refused = 0;
  auto refuse = [&](const std::string& path, const std::string& why) {
    printMessage(path + ": " + why);
    ++refused;
  };
  // With -R each folder stands for every regular file under it.
  std::vector<std::string> folders;
  for (const std::string& path : o.paths) {
    struct stat st;
    if (o.recursive && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      folders.push_back(path);
      continue;
    }
    if (!hasWildcard(namePart(path))) {
      if (const std::string why = entryRefusal(path); !why.empty()) {
        refuse(path, why);
      } else {
        paths.push_back(path);
      }
      continue;
    }
    int others = 0;
    const std::vector<std::string> matches = expand(path, others);
    // A pattern whose only match is a folder, for example, counts that folder in others and gets
    // the second message.
    if (matches.empty()) {
      refuse(path,
             others == 0 ? "no file matches" : "matches no regular file, only folders or other entries");
      continue;
    }
    for (const std::string& match : matches) {
      // Each match is checked again, so a match whose own name holds '*' or '?' is refused.
      if (const std::string why = entryRefusal(match); !why.empty()) {
        refuse(match, why);
      } else {
        paths.push_back(match);
      }
    }
  }
  // Files found under the folders follow the named ones in paths, and foundInFolders marks them
  // for the job.
  const FolderWalk walk = commandInputs(folders, true, WalkPurpose::Wipe);
  JobSettings job(setting::kDefaultMode);
  for (const std::string& file : walk.files) {
    paths.push_back(file);
    job.foundInFolders.insert(file);
  }
  // refused now holds the argument refusals plus the walk's; the walk's share is subtracted again
  // when the refusals are recorded below.
  refused += walk.refusedCount();
  if (paths.empty()) {
    // With nothing to wipe, the command fails when something was refused or -R was not given;
    // otherwise the summary reports what was skipped, with a success status.
    if (!o.recursive || refused > 0) return kExitFailed;
    printMessage(folderRunSummary({0, walk.skippedCount(), 0, 0}));
    return kExitOk;
  }
  if (!o.yes) {
    // Without -y someone must answer: without a terminal the command stops with the usage status.
    if (!interactive()) {
      printMessage("wipe asks before it destroys files; without a terminal, confirm with -y");
      return kExitUsage;
    }
    const std::string question = walk.anyFolder() ? folderWipeQuestionText(walk)
                                                  : wipeConfirmationText(static_cast<int>(paths.size()));
    const std::optional<bool> sure = askYesNo(question);
    // No answer at all, such as an ended input, counts as no.
    if (!sure.value_or(false)) return kExitUsage;
  }

  // Each file is stated before the run, so a file that a cancel stopped can be compared with its
  // state afterwards.
  std::vector<struct stat> before(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) ::lstat(paths[i].c_str(), &before[i]);
  // Questions are asked only when interactive, the progress line is drawn only when standard error
  // is a terminal, and existing outputs are never forced over.
  TerminalHost host({interactive(), stderrIsTerminal(), false});
  FileRuns runs(host, static_cast<int>(paths.size()) + refused);
  for (int i = 0; i < refused - walk.refusedCount(); ++i) runs.refuse();
  runs.passOver(walk);
  if (o.recursive) runs.closeWithSummary();
  runs.measure(paths);
  // For this run only; the setting stays as it is.
  if (o.rounds->count() != 0) job.wipeRoundsOverride = o.roundsValue;
  KeyMaterial keys;
  runs.run(paths, Wipe, job, keys);
  const std::vector<FileRuns::Result>& results = runs.lastResults();
  // Results line up with paths by index: a cancelled file that is gone or altered since its
  // snapshot is noted.
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i].file.status == FileStatus::Cancelled && changedSince(paths[i], before[i]))
      runs.noteChangedWhenStopped();
  }
  // Emptied folders are removed only after a run that walked folders and was not stopped.
  if (walk.anyFolder() && !runs.stopped()) {
    const int removed = removeEmptiedFolders(walk);
    if (removed > 0)
      printMessage(std::to_string(removed) +
                   (removed == 1 ? " emptied folder removed" : " emptied folders removed"));
  }
  return runs.exitStatus();
}

}  // namespace

Command addWipeCommand(CLI::App& app) {
  auto o = std::make_shared<WipeOptions>();
  CLI::App* c = app.add_subcommand("wipe", "Overwrite, rename and delete files");
  o->rounds =
      c->add_option("-r,--rounds", o->roundsValue,
                    "Overwrite rounds, " + wipeRoundsRange() + " (default: the Wipe iterations setting)")
          ->type_name("ROUNDS")
          ->check(CLI::Validator(
              [](std::string& text) {
                // The whole text must be a number that isValidWipeRounds accepts: "3x" fails
                // because at stops short of end; an empty string returned from the validator means
                // valid.
                int rounds = 0;
                const char* end = text.data() + text.size();
                const auto [at, error] = std::from_chars(text.data(), end, rounds);
                return error == std::errc() && at == end && isValidWipeRounds(rounds)
                           ? std::string()
                           : "ROUNDS is a number " + wipeRoundsRange() + ", not " + text;
              },
              ""));
  c->add_flag("-y,--yes", o->yes, "Do not ask for confirmation");
  c->add_flag("-R,--recursive", o->recursive,
              "Wipe every regular file under each PATH that is a folder (symbolic links are not followed), "
              "then the folders left empty");
  c->add_option("PATH", o->paths,
                "Files to wipe (a quoted pattern with * or ? in its name wipes every regular file it "
                "matches; as in the shell, a wildcard does not match a leading dot)")
      ->type_name("")
      ->required()
      ->check(nonEmpty());
  return {c, [o] { return runWipe(*o); }};
}

}  // namespace kv::cli
