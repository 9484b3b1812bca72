// The shell host and the registration tool as a file manager and a person
// use them: the engine library registered from wherever it lies, its menu
// read back through the registry, a command run on files, and the errors
// a broken registration gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/whole_files.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

std::string readText(const fs::path& path) { return kv::test::readWhole(path.string()); }

// A scratch home for one test: the registry, the desktop's folders and a
// folder of files, all removed at the end.
class ScratchHome {
 public:
  ScratchHome() {
    char pattern[] = "/tmp/kv-shell-host-XXXXXX";
    root_ = ::mkdtemp(pattern);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "files");
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    // Sanitizer builds check the programs for leaks at exit. Fontconfig
    // (which Qt loads to lay out a message box) and the session bus
    // library keep blocks of their own that no pointer reaches while the
    // application lives on, as it does until the process ends.
    std::ofstream(root_ / "lsan-suppressions") << "leak:libfontconfig.so\nleak:libdbus-1.so\n";
  }
  ~ScratchHome() { fs::remove_all(root_); }
  fs::path path(const std::string& name) const { return root_ / name; }
  std::string home() const { return (root_ / "home").string(); }

  // Runs `argv` with this home and `extra` variables; waits for its end.
  ProgramRun run(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& extra = {}) const {
    const fs::path out = root_ / "out.txt", err = root_ / "err.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("HOME", home().c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home() + "/.config").c_str(), 1);
      ::setenv("XDG_DATA_HOME", (home() + "/.local/share").c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::unsetenv("DISPLAY");
      const char* lsan = ::getenv("LSAN_OPTIONS");
      const std::string suppressions = "suppressions=" + (root_ / "lsan-suppressions").string();
      ::setenv(
          "LSAN_OPTIONS",
          (lsan != nullptr && *lsan != '\0' ? std::string(lsan) + ":" + suppressions : suppressions).c_str(),
          1);
      for (const auto& [name, value] : extra) ::setenv(name.c_str(), value.c_str(), 1);
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(o, 1);
      ::dup2(e, 2);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ProgramRun result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readText(out);
    result.err = readText(err);
    return result;
  }

 private:
  fs::path root_;
};

const std::string kRegister = KV_REGISTER_TOOL;
const std::string kShellHost = KV_SHELL_HOST;
const std::string kMenu =
    "Korvessan\n0\tEncrypt with password\n1\tDecrypt with password\n-\n"
    "2\tEncrypt with user key\n3\tDecrypt with user key\n-\n4\tWipe\n";

// The engine library copied to a folder of its own, as an installation
// elsewhere would hold it.
std::string placeLibrary(const ScratchHome& scratch) {
  const fs::path folder = scratch.path("some lib folder");
  fs::create_directories(folder);
  fs::copy_file(KV_PROCS_LIBRARY, folder / "libkvprocs.so");
  return (folder / "libkvprocs.so").string();
}

TEST(ShellHost, RegisteredLibraryIsFoundWhereverItLiesAndGivesItsMenu) {
  ScratchHome scratch;
  const std::string library = placeLibrary(scratch);
  const ProgramRun registered = scratch.run({kRegister, library});
  ASSERT_EQ(registered.status, 0) << registered.err;
  EXPECT_EQ(registered.out, "DllRegisterServer in " + library + " succeeded.\n");
  const std::string classes = readText(scratch.home() + "/.config/korvessan/classes.reg");
  EXPECT_NE(classes.find("@=\"" + library + "\""), std::string::npos) << classes;

  const ProgramRun listed = scratch.run({kShellHost, "--handler", "Korvessan", "--list"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, kMenu);

  // Unregistering twice: the second finds nothing to remove.
  EXPECT_EQ(scratch.run({kRegister, "-u", library}).status, 0);
  const ProgramRun again = scratch.run({kRegister, "-u", library});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("DllUnregisterServer in " + library + " failed (0x80040201)"), std::string::npos)
      << again.err;
  const ProgramRun gone = scratch.run({kShellHost, "--handler", "Korvessan", "--command", "4", "--", "x"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_NE(gone.err.find("No context-menu handler named \"Korvessan\" is registered"), std::string::npos)
      << gone.err;
}

TEST(ShellHost, WipeFromTheMenuAsksOnceAndWipesEveryFile) {
  ScratchHome scratch;
  ASSERT_EQ(scratch.run({kRegister, placeLibrary(scratch)}).status, 0);
  std::vector<std::string> files;
  for (const char* name : {"one file", "two", "three"}) {
    files.push_back(scratch.path("files").string() + "/" + name);
    std::ofstream(files.back()) << "secret " << name;
  }
  const std::string log = scratch.path("answers.txt").string();
  const std::map<std::string, std::string> answers = {
      {"LD_PRELOAD", KV_SCRIPTED_ANSWERS}, {"KV_SCRIPTED_ANSWER", "Yes"}, {"KV_SCRIPTED_ANSWER_LOG", log}};
  // Relative names count from the current folder (one file manager gives
  // names): run from the files' folder with one name relative.
  const std::string cwd = fs::current_path().string();
  fs::current_path(scratch.path("files"));
  const ProgramRun wiped = scratch.run(
      {kShellHost, "--handler", "Korvessan", "--command", "4", "--", files[0], "two", files[2]}, answers);
  fs::current_path(cwd);
  ASSERT_EQ(wiped.status, 0) << wiped.err;
  EXPECT_EQ(
      readText(log),
      "Are you sure you want to wipe 3 file(s)?\n\n    one file\n    two\n    three\n\nWiped files cannot be "
      "recovered.\n");
  EXPECT_TRUE(fs::is_empty(scratch.path("files")));
}

TEST(ShellHost, RefusesWhatItCannotDoWithAMessage) {
  ScratchHome scratch;
  const std::string library = placeLibrary(scratch);
  const struct {
    std::vector<std::string> argv;
    int status;
    std::string message;  // expected in standard error
  } cases[] = {
      {{kShellHost}, 2, "usage: korvessan-shell"},
      {{kShellHost, "--handler", "Korvessan", "--command", "0"}, 2, "usage"},
      {{kShellHost, "--handler", "Korvessan", "--command", "x1", "f"}, 2, "usage"},
      {{kShellHost, "--handler", "Korvessan", "--list", "--command", "1", "f"}, 2, "usage"},
      {{kShellHost, "--handler", "Korvessan", "--command", "7", "--", "f"}, 1, "offers no command 7"},
      {{kRegister}, 2, "usage: korvessan-register"},
      {{kRegister, scratch.path("missing.so").string()}, 1, "no such library file"},
      {{kRegister, "/etc/hostname"}, 1, "Cannot load /etc/hostname"},
  };
  ASSERT_EQ(scratch.run({kRegister, library}).status, 0);
  for (const auto& c : cases) {
    const ProgramRun result = scratch.run(c.argv);
    EXPECT_EQ(result.status, c.status) << c.argv.back() << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // A library that moved away after registering.
  fs::remove(library);
  const ProgramRun moved = scratch.run({kShellHost, "--handler", "Korvessan", "--list"});
  EXPECT_EQ(moved.status, 1);
  EXPECT_NE(moved.err.find("Cannot load " + library), std::string::npos) << moved.err;
}

// Every file manager's menu, Thunar's starting from the actions the Thunar
// package installs (its DOCTYPE declares its elements).
TEST(ShellHost, DesktopMenusComeAndGoWithTheRegistration) {
  const std::string systemActions = "/etc/xdg/Thunar/uca.xml";
  ASSERT_EQ(::access(systemActions.c_str(), R_OK), 0)
      << systemActions << " is missing: scripts/install-deps installs it (package thunar-data)";
  ScratchHome scratch;
  const std::string library = placeLibrary(scratch);
  const fs::path configDirs = scratch.path("xdg");
  fs::create_directories(configDirs / "Thunar");
  fs::copy_file(systemActions, configDirs / "Thunar/uca.xml");
  const std::string system = readText(systemActions);
  const std::map<std::string, std::string> environment{{"XDG_CONFIG_DIRS", configDirs.string()}};
  const ProgramRun registered = scratch.run({kRegister, "--desktop", library}, environment);
  ASSERT_EQ(registered.status, 0) << registered.err;
  EXPECT_EQ(registered.err, "");

  const std::string data = scratch.home() + "/.local/share";
  const std::string config = scratch.home() + "/.config";
  const struct {
    const char* manager;
    std::vector<std::string> files;
  } menus[] = {
      {"PCManFM-Qt",
       {data + "/file-manager/actions/korvessan.desktop",
        data + "/file-manager/actions/korvessan-command-0.desktop",
        data + "/file-manager/actions/korvessan-command-1.desktop",
        data + "/file-manager/actions/korvessan-command-2.desktop",
        data + "/file-manager/actions/korvessan-command-3.desktop",
        data + "/file-manager/actions/korvessan-command-4.desktop"}},
      {"Caja", {config + "/caja-actions/caja-actions.conf"}},
      {"Thunar", {config + "/Thunar/uca.xml"}},
      {"Dolphin", {data + "/kio/servicemenus/korvessan.desktop"}},
      {"Nautilus",
       {data + "/nautilus/scripts/Korvessan/Encrypt with password",
        data + "/nautilus/scripts/Korvessan/Decrypt with password",
        data + "/nautilus/scripts/Korvessan/Encrypt with user key",
        data + "/nautilus/scripts/Korvessan/Decrypt with user key",
        data + "/nautilus/scripts/Korvessan/Wipe"}},
      {"Nemo",
       {data + "/nemo/actions/korvessan-0.nemo_action", data + "/nemo/actions/korvessan-1.nemo_action",
        data + "/nemo/actions/korvessan-2.nemo_action", data + "/nemo/actions/korvessan-3.nemo_action",
        data + "/nemo/actions/korvessan-4.nemo_action"}},
  };
  for (const auto& menu : menus) {
    std::string all;
    for (const std::string& file : menu.files) {
      EXPECT_TRUE(fs::is_regular_file(file)) << menu.manager << ": " << file;
      all += file + "\n" + readText(file);  // Nautilus names its items by file name
    }
    // caja-actions lists our menu at its top level; every other menu's
    // items run the shell host beside the tool.
    if (std::string(menu.manager) == "Caja") {
      EXPECT_NE(all.find("items-level-zero-order=korvessan;"), std::string::npos) << all;
    } else {
      for (const char* text : {"Encrypt with password", "Decrypt with password", "Encrypt with user key",
                               "Decrypt with user key", "Wipe"})
        EXPECT_NE(all.find(text), std::string::npos) << menu.manager << ": " << text;
      EXPECT_NE(all.find(kShellHost), std::string::npos) << menu.manager;
    }
  }
  // Thunar's file holds the system's actions, then ours.
  const std::string merged = readText(config + "/Thunar/uca.xml");
  const size_t kept = system.rfind("</actions>");
  ASSERT_NE(kept, std::string::npos);
  EXPECT_EQ(merged.compare(0, kept, system, 0, kept), 0) << merged;
  EXPECT_NE(merged.find("<unique-id>korvessan-menu-4</unique-id>"), std::string::npos) << merged;

  const ProgramRun removed = scratch.run({kRegister, "-u", "--desktop", library}, environment);
  ASSERT_EQ(removed.status, 0) << removed.err;
  for (const auto& menu : menus) {
    for (const std::string& file : menu.files) EXPECT_FALSE(fs::exists(file)) << menu.manager << ": " << file;
  }
  EXPECT_FALSE(fs::exists(data + "/file-manager"));
  EXPECT_EQ(readText(configDirs / "Thunar/uca.xml"), system);
}

// One file manager's folder blocked: the tool names it and its reason, ends
// with a failure, and the other file managers still get their menus.
TEST(ShellHost, DesktopMenusNameTheFileManagerThatFailedAndWriteTheOthers) {
  ScratchHome scratch;
  const std::string library = placeLibrary(scratch);
  const std::string data = scratch.home() + "/.local/share";
  fs::create_directories(data);
  std::ofstream(data + "/nemo") << "a file where Nemo's folder must be";
  const ProgramRun registered = scratch.run({kRegister, "--desktop", library});
  EXPECT_EQ(registered.status, 1);
  EXPECT_EQ(registered.err, "korvessan-register: Nemo: " + data + "/nemo: is not a folder\n");
  EXPECT_TRUE(fs::exists(data + "/kio/servicemenus/korvessan.desktop"));
  EXPECT_TRUE(fs::exists(data + "/file-manager/actions/korvessan.desktop"));
  EXPECT_TRUE(fs::exists(scratch.home() + "/.config/Thunar/uca.xml"));

  const ProgramRun removed = scratch.run({kRegister, "-u", "--desktop", library});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_FALSE(fs::exists(data + "/kio/servicemenus/korvessan.desktop"));
  EXPECT_TRUE(fs::is_regular_file(data + "/nemo"));
}

}  // namespace
