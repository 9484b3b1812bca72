// A real file manager as the client of the shell integration.
// korvessan-register writes the file managers' menus into a scratch home;
// PCManFM-Qt then runs on a private X server and session bus, and the test
// selects two files there, opens their context menu and chooses
// Korvessan > Encrypt with password through xdotool, as a person would. The
// shell host asks for the passphrase, and both encrypted files must decrypt
// (through korvessan-cli) to the files they came from.
//
// Every step waits for something visible (a window, a file) with a time
// limit. A step that does not happen in time fails with its name, the
// windows on the screen, the file manager's output (the shell host writes
// there too) and a screenshot in the build folder.
//
// The test is a child subreaper: the shell host, which the file manager
// starts detached, becomes its child, so its exit status is checked, and
// whatever the file manager or the bus leave running is stopped by its
// process id when the test ends.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/whole_files.h"
#include "support/x_desktop.h"

namespace {

using Clock = std::chrono::steady_clock;
using kv::test::Child;
using kv::test::click;
using kv::test::Geometry;
using kv::test::geometryOf;
using kv::test::linesOf;
using kv::test::pressKeys;
using kv::test::readWhole;
using kv::test::runTool;
using kv::test::typeText;
using kv::test::visibleWindowsOfClass;
using kv::test::visibleWindowsTitled;
using kv::test::writeWhole;
using kv::test::xdotool;

// Time limits, generous for the sanitizer build on a busy machine.
constexpr int kWindowSeconds = 30;  // a window or menu appears
constexpr int kFileSeconds = 60;    // the encrypted files appear
constexpr int kExitSeconds = 30;    // the shell host ends
// PCManFM-Qt 1.2 sometimes never shows its window: it waits for a file
// information job in a nested event loop, and a job that ends before the
// loop starts leaves it waiting for ever. A start that shows no window in
// this time is stopped and tried again.
constexpr int kFileManagerStartSeconds = 10;
constexpr int kFileManagerStarts = 3;

const std::string kPassphrase = "Tulip garden-42";
const std::string kEncryptTitle = "Korvessan Encrypt with passphrase";
const std::string kFileManagerClass = "pcmanfm-qt";

// In PCManFM-Qt's context menu for files the Korvessan submenu is the
// seventh entry: Open, Open With..., Cut, Copy, Delete, Rename, Korvessan
// (Down skips separators). Right opens the submenu with its first entry,
// Encrypt with password, selected.
constexpr int kDownsToSubmenu = 7;

// The two files, with names that test the paths the file manager passes:
// one with a space. Encrypting several files keeps each name's letter case
// and replaces its last four characters with ".kvp".
struct PlainFile {
  std::string name;
  std::string encryptedName;
  std::string content;
};

std::vector<PlainFile> plainFiles() {
  std::string report = "Quarterly report\n";
  for (int line = 0; line < 200; ++line) report += "Line " + std::to_string(line) + ": figures and notes\n";
  std::string bytes;
  for (int round = 0; round < 8; ++round) {
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  }
  return {{"Alpha report.txt", "Alpha report.kvp", report}, {"beta.txt", "beta.kvp", bytes}};
}

// The file manager's visible windows: its main window and any open menus.
std::vector<std::string> fileManagerWindows() { return visibleWindowsOfClass(kFileManagerClass); }

// Polls `condition` every 20 ms for up to `seconds`.
bool waitFor(int seconds, const std::function<bool()>& condition) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "\"" : ", \"") + name + "\"";
  return text.empty() ? "nothing" : text;
}

// A direct child of this process, running or ended but not yet reaped.
struct ChildEntry {
  pid_t pid = -1;
  std::string command;  // the kernel's name for it: at most 15 characters
  bool ended = false;   // a zombie
};

// This process's children, read from /proc. As a subreaper it inherits the
// orphans of its descendants too.
std::vector<ChildEntry> childrenOfThisProcess() {
  std::vector<ChildEntry> children;
  const pid_t self = ::getpid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    // "PID (COMMAND) STATE PPID ..."; the command may hold spaces and ')'.
    const std::string stat = readWhole(entry.path().string() + "/stat");
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2 || parent != self) continue;
    children.push_back(
        {static_cast<pid_t>(std::atoi(name.c_str())), stat.substr(open + 1, close - open - 1), state == 'Z'});
  }
  return children;
}

// The kernel's name for a process started from `path`.
std::string commandNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string().substr(0, 15);
}

const char* shotsDir() {
  const char* dir = std::getenv("KV_SHOTS_DIR");
  return dir != nullptr && *dir != '\0' ? dir : nullptr;
}

bool takeScreenshot(const std::string& file) {
  bool saved = false;
  runTool({"/usr/bin/import", "-window", "root", file}, 30, &saved);
  return saved;
}

class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Orphans of the file manager (the shell host) become children of this
    // process rather than of init.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0) << "prctl(PR_SET_CHILD_SUBREAPER) failed";
    char scratchTemplate[] = "/tmp/kvshell-fm-XXXXXX";
    ASSERT_NE(::mkdtemp(scratchTemplate), nullptr) << "cannot make a scratch folder under /tmp";
    scratch_ = scratchTemplate;
    home_ = scratch_ + "/home";
    folder_ = home_ + "/Shared files";
    for (const std::string& dir :
         {home_, home_ + "/.config", home_ + "/.runtime", home_ + "/.cache", home_ + "/.local",
          home_ + "/.local/share", folder_, scratch_ + "/decrypted"}) {
      ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0) << "cannot make " << dir;
    }
    fileManagerLog_ = scratch_ + "/file-manager.log";
    const std::string suppressions = scratch_ + "/lsan-suppressions";
    // Sanitizer builds of the shell host check for leaks at exit. On X11 Qt
    // talks to the session bus through libdbus and lays out text through
    // fontconfig; both keep blocks of their own that no pointer reaches.
    ASSERT_TRUE(kv::test::passLeakSuppressions(suppressions, "leak:libdbus-1.so\nleak:libfontconfig.so\n"));
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ + "/.local/share").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home_ + "/.runtime").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home_ + "/.cache").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  void TearDown() override {
    kv::test::stopChild(fileManager_);
    kv::test::stopChild(bus_);
    kv::test::stopChild(server_);
    // Whatever is left came from the file manager or the bus. Daemons the
    // bus started may take a moment to notice it has gone; what still runs
    // after that is stopped here. A shell host still running is a fault
    // (after another failure it is only stopped).
    const bool failedBefore = HasFailure();
    waitFor(5, [] {
      for (const ChildEntry& child : childrenOfThisProcess()) {
        if (!child.ended) return false;
      }
      return true;
    });
    std::vector<ChildEntry> left = childrenOfThisProcess();
    for (const ChildEntry& child : left) {
      if (child.ended) continue;
      if (child.command == commandNameOf(KV_SHELL_HOST) && !failedBefore) {
        ADD_FAILURE() << "the shell host was still running: " << child.pid;
      } else {
        std::fprintf(stderr, "Stopping %d (%s), left running\n", child.pid, child.command.c_str());
      }
      ::kill(child.pid, SIGTERM);
    }
    for (const ChildEntry& child : left) {
      Child running{child.pid, {}};
      if (kv::test::waitForExit(running, 10) == -1) kv::test::stopChild(running, 0);
    }
    if (!scratch_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_, ignored);
    }
  }

  // What the person would see when `step` failed: the windows on the
  // screen, the file manager's output and a picture of the screen in the
  // build folder.
  void describeScreen(const std::string& step) {
    std::fprintf(stderr, "Windows on the screen when \"%s\" failed:\n", step.c_str());
    if (!server_.firstLine.empty()) {
      for (const std::string& window : linesOf(xdotool({"search", "--onlyvisible", "--name", "."}))) {
        const Geometry geometry = geometryOf(window);
        const std::vector<std::string> name = linesOf(xdotool({"getwindowname", window}));
        std::fprintf(stderr, "  %s \"%s\" at %d,%d size %dx%d\n", window.c_str(),
                     name.empty() ? "" : name.front().c_str(), geometry.x, geometry.y, geometry.width,
                     geometry.height);
      }
    }
    const std::string log = readWhole(fileManagerLog_);
    if (!log.empty())
      std::fprintf(stderr, "Output of the file manager and the shell host:\n%s\n", log.c_str());
    if (server_.firstLine.empty()) return;
    std::string file = step;
    for (char& c : file) {
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    file = std::string(KV_FM_OUTPUT_DIR) + "/failed_" + file + ".png";
    std::fprintf(stderr, takeScreenshot(file) ? "Screenshot: %s\n" : "No screenshot could be taken (%s)\n",
                 file.c_str());
  }

  // With KV_SHOTS_DIR set, a picture of the screen named `name` there.
  static void saveShot(const std::string& name) {
    if (shotsDir() == nullptr) return;
    // Windows just mapped may not have painted yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string file = std::string(shotsDir()) + "/" + name;
    EXPECT_TRUE(takeScreenshot(file))
        << "cannot save the screenshot " << file << " (/usr/bin/import comes with the imagemagick package)";
  }

  // Starts Xvfb and a session bus of the test's own, both stopped by their
  // process ids. False with a failure recorded when one does not start.
  bool startDisplayAndBus() {
    server_ = kv::test::startXServer();
    if (server_.firstLine.empty()) {
      ADD_FAILURE() << "the X server Xvfb did not start (is the xvfb package installed?)";
      return false;
    }
    ::setenv("DISPLAY", (":" + server_.firstLine).c_str(), 1);
    bool haveXdotool = false;
    runTool({"xdotool", "version"}, 10, &haveXdotool);
    if (!haveXdotool) {
      ADD_FAILURE() << "xdotool does not run (is the xdotool package installed?)";
      return false;
    }
    if (!waitFor(kWindowSeconds, [] {
          bool answers = false;
          xdotool({"getdisplaygeometry"}, &answers);
          return answers;
        })) {
      ADD_FAILURE() << "the X server on :" << server_.firstLine << " does not answer";
      return false;
    }
    // --nofork keeps the daemon this process's child; it writes the bus's
    // address to descriptor 3 once it accepts connections.
    bus_ = kv::test::startChild({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--address=unix:path=" + scratch_ + "/bus", "--print-address=3"},
                                3, fileManagerLog_);
    if (bus_.firstLine.empty()) {
      ADD_FAILURE() << "the session bus did not start (is the dbus-daemon package installed?)";
      return false;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.firstLine.c_str(), 1);
    return true;
  }

  // Starts PCManFM-Qt on the folder: its main window's id, empty when it
  // showed none.
  std::string startFileManager() {
    for (int attempt = 1; attempt <= kFileManagerStarts; ++attempt) {
      fileManager_ = kv::test::startChild({"pcmanfm-qt", folder_}, -1, fileManagerLog_);
      if (fileManager_.pid <= 0) return {};
      std::vector<std::string> windows;
      int status = -1;
      waitFor(kFileManagerStartSeconds, [&] {
        windows = fileManagerWindows();
        status = kv::test::waitForExit(fileManager_, 0);
        return !windows.empty() || status != -1;
      });
      if (!windows.empty()) return windows.front();
      if (status != -1) {
        ADD_FAILURE() << "pcmanfm-qt ended at once with " << kv::test::waitStatusText(status)
                      << (WIFEXITED(status) && WEXITSTATUS(status) == 127
                              ? " (is the pcmanfm-qt package installed?)"
                              : "");
        return {};
      }
      std::fprintf(stderr, "pcmanfm-qt showed no window in %d s (start %d of %d); starting it again\n",
                   kFileManagerStartSeconds, attempt, kFileManagerStarts);
      // Stuck in that loop it does not act on SIGTERM either.
      kv::test::stopChild(fileManager_, 1);
    }
    return {};
  }

  // The shell host, once the file manager has started it: found among this
  // process's children by its name, running or ended.
  pid_t shellHost() const {
    for (const ChildEntry& child : childrenOfThisProcess()) {
      if (child.command == commandNameOf(KV_SHELL_HOST)) return child.pid;
    }
    return -1;
  }

  std::string scratch_;
  std::string home_;
  std::string folder_;
  std::string fileManagerLog_;
  Child server_;       // Xvfb
  Child bus_;          // dbus-daemon
  Child fileManager_;  // pcmanfm-qt
};

// A step the person would see happen; when it does not, the test records
// the screen and stops.
#define STEP(name, condition)              \
  do {                                     \
    if (!(condition)) {                    \
      describeScreen(name);                \
      FAIL() << "step failed: " << (name); \
    }                                      \
  } while (0)

TEST_F(FileManagerTest, EncryptsTwoFilesChosenInPcmanfmQtsContextMenu) {
  const std::vector<PlainFile> files = plainFiles();
  for (const PlainFile& file : files) ASSERT_TRUE(writeWhole(folder_ + "/" + file.name, file.content));

  bool ok = false;
  runTool({KV_REGISTER, "--desktop", KV_PROCS_LIBRARY}, 60, &ok);
  ASSERT_TRUE(ok) << KV_REGISTER << " --desktop " << KV_PROCS_LIBRARY << " failed";
  const std::string actions = home_ + "/.local/share/file-manager/actions";
  ASSERT_FALSE(namesIn(actions).empty()) << "korvessan-register --desktop wrote nothing into " << actions;

  ASSERT_TRUE(startDisplayAndBus());
  const std::string window = startFileManager();
  STEP("the file manager shows the folder", !window.empty());
  const Geometry main = geometryOf(window);
  STEP("the file manager's window has its size", main.width >= 400 && main.height >= 300);

  // A click into the empty lower right of the file view activates the
  // window (there is no window manager) and gives the view the keyboard.
  // The context menu opens at the pointer, so it opens down and to the
  // right of it with no entry under the pointer.
  click(main.x + main.width * 7 / 10, main.y + main.height * 7 / 10);
  pressKeys({"ctrl+a", "Menu"});
  STEP("the context menu opens", waitFor(kWindowSeconds, [] { return fileManagerWindows().size() >= 2; }));
  std::vector<std::string> keys(kDownsToSubmenu, "Down");
  keys.push_back("Right");
  pressKeys(keys);
  STEP("the Korvessan submenu opens",
       waitFor(kWindowSeconds, [] { return fileManagerWindows().size() >= 3; }));
  saveShot("file_manager_pcmanfm_qt_menu.png");

  pressKeys({"Return"});
  std::string dialog;
  STEP("the passphrase dialog opens", waitFor(kWindowSeconds, [&] {
         const std::vector<std::string> found = visibleWindowsTitled(kEncryptTitle);
         if (found.empty()) return false;
         dialog = found.front();
         return true;
       }));
  STEP("the menu closes", waitFor(kWindowSeconds, [] { return fileManagerWindows().size() == 1; }));
  // The dialog takes keys once a click on its margin activated it; the
  // focus starts in the passphrase box.
  const Geometry geometry = geometryOf(dialog);
  click(geometry.x + 3, geometry.y + 3);
  typeText(kPassphrase);
  pressKeys({"Tab"});
  typeText(kPassphrase);
  saveShot("file_manager_passphrase_dialog.png");
  pressKeys({"Return"});

  STEP("both encrypted files are written", waitFor(kFileSeconds, [&] {
         for (const PlainFile& file : files) {
           if (!exists(folder_ + "/" + file.encryptedName)) return false;
         }
         return true;
       }));
  pid_t host = -1;
  int status = -1;
  STEP("the shell host ends", waitFor(kExitSeconds, [&] {
         if (host <= 0) host = shellHost();
         if (host <= 0) return false;
         Child child{host, {}};
         status = kv::test::waitForExit(child, 0);
         return status != -1;
       }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the shell host ended with " << kv::test::waitStatusText(status);

  // The plain files stay (the settings start empty), next to their encrypted
  // files and nothing else.
  std::vector<std::string> expected;
  for (const PlainFile& file : files) {
    expected.push_back(file.name);
    expected.push_back(file.encryptedName);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(folder_), expected) << "the folder holds " << joined(namesIn(folder_));

  const std::string passphraseFile = scratch_ + "/passphrase";
  ASSERT_TRUE(writeWhole(passphraseFile, kPassphrase));
  const std::string decrypted = scratch_ + "/decrypted";
  for (const PlainFile& file : files) {
    SCOPED_TRACE(file.name);
    const std::string encrypted = folder_ + "/" + file.encryptedName;
    EXPECT_EQ(readWhole(folder_ + "/" + file.name), file.content);
    EXPECT_EQ(readWhole(encrypted).find(file.content.substr(0, 64)), std::string::npos)
        << encrypted << " holds the plain text";
    runTool({KV_CLI, "decrypt", "--passphrase-file", passphraseFile, "-d", decrypted, encrypted}, 60, &ok);
    EXPECT_TRUE(ok) << "korvessan-cli could not decrypt " << encrypted;
    EXPECT_TRUE(readWhole(decrypted + "/" + file.name) == file.content)
        << encrypted << " does not decrypt to its plain file; the output folder holds "
        << joined(namesIn(decrypted));
  }

  runTool({KV_REGISTER, "-u", "--desktop", KV_PROCS_LIBRARY}, 60, &ok);
  EXPECT_TRUE(ok) << KV_REGISTER << " -u --desktop " << KV_PROCS_LIBRARY << " failed";
  EXPECT_TRUE(namesIn(actions).empty()) << "left in " << actions << ": " << joined(namesIn(actions));
}

}  // namespace
