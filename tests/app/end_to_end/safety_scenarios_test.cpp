// The program's safety rules as a person meets them: korvessan runs on a
// private X server with a scratch home folder, the test clicks and types
// through xdotool, and each scenario ends by reading the files on disk. One
// program start per scenario; CTest runs each scenario (slot) on its own.
//
// Every step waits for something visible (a window, a file) with a time
// limit. A step that does not happen in time fails with its name, a list of
// the program's windows and a screenshot in the build folder.

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/x_desktop.h"

using kv::test::Child;
using kv::test::click;
using kv::test::Geometry;
using kv::test::geometryOf;
using kv::test::linesOf;
using kv::test::pressKeys;
using kv::test::runTool;
using kv::test::startChild;
using kv::test::startXServer;
using kv::test::stopChild;
using kv::test::typeText;
using kv::test::visibleWindowsOfClass;
using kv::test::visibleWindowsTitled;
using kv::test::waitForExit;
using kv::test::waitStatusText;
using kv::test::xdotool;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Time limits, generous for the sanitizer build on a busy machine.
constexpr int kWindowSeconds = 60;  // a window appears
constexpr int kFileSeconds = 120;   // an operation's output appears
constexpr int kExitSeconds = 30;    // the program ends

const std::string kPassphrase = "Tulip garden-42";
const std::string kProgramTitle = "Korvessan";
const std::string kEncryptTitle = "Korvessan Encrypt with passphrase";
const std::string kUserKeyTitle = "Korvessan Encrypt with user key";
const std::string kWipeTitle = "Korvessan Wipe";
const std::string kProgressTitle = "Korvessan is working...";

// The splash window's size; it closes by itself after 750 ms.
constexpr int kSplashWidth = 412;
constexpr int kSplashHeight = 231;

// The main window's layout, from its top left corner (there is no window
// manager, so no frame): the toolbar's first button, Encrypt, spans x
// 0..70 under the menu bar; the list's rows start under the path bar and
// the header, about 19 px each.
constexpr int kFirstRowCentreY = 136;
constexpr int kRowHeight = 19;
constexpr int kEncryptButtonX = 35;
constexpr int kEncryptButtonY = 48;

// Files long enough in work for a second command to meet them: GOST in CBC
// mode (method 10, one block after the other) with compression always on
// encrypts about 30 MB/s on an idle machine here. The wipe from the command
// line comes a tenth of a second after the progress window shows; the
// window's own second commands take about a second and a half.
constexpr size_t kLongFileBytes = size_t{64} << 20;
constexpr size_t kLongerFileBytes = size_t{160} << 20;
const char kSlowMethod[] = "10";

Child server;           // Xvfb
Child program;          // korvessan
int programStatus = 0;  // its wait status once it has ended

std::string scratch;  // holds the scenarios' homes, the runtime folder and the leak suppressions
std::string home;     // this scenario's home, the folder the window lists

bool programRunning() {
  if (program.pid <= 0) return false;
  const int status = waitForExit(program, 0);
  if (status == -1) return true;
  programStatus = status;
  return false;
}

// Polls `condition` every 20 ms for up to `seconds`, while the program runs.
bool waitFor(int seconds, const std::function<bool()>& condition) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline || !programRunning()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string waitForWindow(const std::string& title) {
  std::vector<std::string> found;
  waitFor(kWindowSeconds, [&] {
    found = visibleWindowsTitled(title);
    return !found.empty();
  });
  return found.empty() ? std::string() : found.front();
}

std::vector<std::string> programWindows() { return visibleWindowsOfClass("korvessan"); }

bool splashShown() {
  for (const std::string& window : programWindows()) {
    const Geometry geometry = geometryOf(window);
    if (geometry.width == kSplashWidth && geometry.height == kSplashHeight) return true;
  }
  return false;
}

std::string titleOf(const std::string& window) {
  const std::vector<std::string> name = linesOf(xdotool({"getwindowname", window}));
  return name.empty() ? std::string() : name.front();
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The names in the scenario's home, hidden ones left out.
std::vector<std::string> visibleNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(home)) {
    const std::string name = entry.path().filename().string();
    if (name[0] != '.') names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string randomBytes(size_t count) {
  std::mt19937_64 generator(20261216);
  std::string bytes(count, '\0');
  for (size_t i = 0; i + 8 <= count; i += 8) {
    const uint64_t word = generator();
    std::memcpy(&bytes[i], &word, 8);
  }
  return bytes;
}

// korvessan-cli with the scenario's home; its status and everything it wrote.
std::string runCli(const std::vector<std::string>& args, bool* ok) {
  std::string command = "exec \"$0\"";
  for (size_t i = 0; i < args.size(); ++i) command += " \"$" + std::to_string(i + 1) + "\"";
  std::vector<std::string> argv{"sh", "-c", command + " 2>&1", KV_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  return runTool(argv, kFileSeconds, ok);
}

// The bytes `encrypted` decrypts to with the test's passphrase, through
// korvessan-cli into a folder of its own; empty when it does not decrypt.
std::string decryptedBytes(const std::string& encrypted, const std::string& storedName) {
  const std::string folder = scratch + "/decrypted-" + fs::path(home).filename().string();
  fs::create_directories(folder);
  const std::string passphraseFile = scratch + "/passphrase";
  writeWhole(passphraseFile, kPassphrase);
  bool ok = false;
  const std::string said =
      runCli({"decrypt", "--passphrase-file", passphraseFile, "-d", folder, encrypted}, &ok);
  if (!ok) {
    std::fprintf(stderr, "korvessan-cli decrypt %s failed:\n%s", encrypted.c_str(), said.c_str());
    return {};
  }
  return readWhole(folder + "/" + storedName);
}

// What the person would see: every window on the screen with its title and
// place, and a picture of the screen in the build folder.
void describeScreen(const std::string& step) {
  if (!programRunning())
    std::fprintf(stderr, "korvessan has ended (%s)\n", waitStatusText(programStatus).c_str());
  std::fprintf(stderr, "The program's windows when \"%s\" failed:\n", step.c_str());
  for (const std::string& window : programWindows()) {
    const Geometry geometry = geometryOf(window);
    std::fprintf(stderr, "  %s \"%s\" at %d,%d size %dx%d\n", window.c_str(), titleOf(window).c_str(),
                 geometry.x, geometry.y, geometry.width, geometry.height);
  }
  std::string file = step;
  for (char& c : file) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  file = std::string(KV_E2E_OUTPUT_DIR) + "/failed_" + file + ".png";
  bool saved = false;
  if (::access("/usr/bin/import", X_OK) == 0)
    runTool({"/usr/bin/import", "-window", "root", file}, 30, &saved);
  std::fprintf(stderr, saved ? "Screenshot: %s\n" : "No screenshot could be taken (%s)\n", file.c_str());
}

#define STEP(name, condition)                                         \
  do {                                                                \
    if (!(condition)) {                                               \
      describeScreen(name);                                           \
      QFAIL(qPrintable(QStringLiteral("step failed: %1").arg(name))); \
    }                                                                 \
  } while (0)

}  // namespace

// Sanitizer builds check for leaks at exit. On X11 Qt talks to the session
// bus through libdbus and lays out text through fontconfig; both keep blocks
// of their own that no pointer reaches at exit. The program gets the same
// list through LSAN_OPTIONS.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

class SafetyScenariosTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each scenario has a home of its own, with the settings it needs.
  void init() {
    home = scratch + "/" + QTest::currentTestFunction();
    QVERIFY(fs::create_directories(home + "/.config"));
    fs::create_directories(home + "/.cache");
    fs::create_directories(home + "/.local/share");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  }

  void cleanup() {
    if (program.pid > 0) {
      // The scenario failed with the program still open.
      stopChild(program);
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }

  // While the window encrypts, its list, menus, toolbar and keys take no
  // second command: no dialog of another operation opens, and the file in
  // work and its encrypted file come out whole.
  void aSecondCommandDuringAnEncryptionIsRefused() {
    const std::string content = prepareLongEncryption(kLongerFileBytes);
    const std::string other = home + "/other.txt";
    writeWhole(other, "a second file\n");
    std::string window;
    QVERIFY(startLongEncryption(window));
    const Geometry main = geometryOf(window);
    // The ways a person starts a command: the keys of the list and the
    // window, the toolbar, a double-click on another file. (No Return or
    // Escape: should the progress window have the focus, they would cancel
    // the encryption.)
    const int listX = main.x + main.width * 3 / 5;
    click(listX, main.y + kFirstRowCentreY + kRowHeight);
    pressKeys({"ctrl+e"});
    pressKeys({"shift+Delete"});
    pressKeys({"ctrl+shift+e"});
    click(main.x + kEncryptButtonX, main.y + kEncryptButtonY);
    click(listX, main.y + kFirstRowCentreY + kRowHeight, 2);
    // A dialog opens within a fraction of this, even in the sanitizer build.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    std::vector<std::string> titles;
    for (const std::string& shown : programWindows()) titles.push_back(titleOf(shown));
    std::sort(titles.begin(), titles.end());
    STEP("the encryption is still running after the second commands",
         !visibleWindowsTitled(kProgressTitle).empty());
    const std::vector<std::string> expected{kProgramTitle, kProgressTitle};
    STEP("no window of a second command opens", titles == expected);
    finishLongEncryption(content);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(readWhole(other), std::string("a second file\n"));
    QCOMPARE(visibleNames(), (std::vector<std::string>{"big.bin", "big.kvp", "other.txt"}));
  }

  // Two processes on one file: while the window encrypts it, a wipe of the
  // same file from korvessan-cli is refused, and nothing is lost.
  void aWipeFromTheCommandLineOfTheFileInWorkIsRefused() {
    const std::string content = prepareLongEncryption(kLongFileBytes);
    std::string window;
    QVERIFY(startLongEncryption(window));
    bool ok = true;
    const std::string said = runCli({"wipe", "-y", home + "/big.bin"}, &ok);
    STEP("the encryption is still running after the wipe", !visibleWindowsTitled(kProgressTitle).empty());
    QVERIFY2(!ok, qPrintable(QString::fromStdString("the wipe was not refused: " + said)));
    QVERIFY2(said.find("big.bin") != std::string::npos, qPrintable(QString::fromStdString(said)));
    finishLongEncryption(content);
  }

  // Enter on the wipe question answers No: the file stays as it was.
  void enterOnTheWipeQuestionKeepsTheFile() {
    const std::string file = home + "/notes.txt";
    const std::string content = "notes to keep\n";
    writeWhole(file, content);
    std::string window;
    QVERIFY(startProgram(window));
    const Geometry main = geometryOf(window);
    click(main.x + main.width * 3 / 5, main.y + kFirstRowCentreY);
    pressKeys({"shift+Delete"});
    const std::string question = waitForWindow(kWipeTitle);
    STEP("the wipe question opens", !question.empty());
    activate(question);
    pressKeys({"Return"});
    STEP("the wipe question closes",
         waitFor(kWindowSeconds, [] { return visibleWindowsTitled(kWipeTitle).empty(); }));
    // A wipe of so small a file is over well within this time.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    STEP("no progress window shows", visibleWindowsTitled(kProgressTitle).empty());
    QVERIFY2(exists(file), "the file was wiped");
    QCOMPARE(readWhole(file), content);
    QCOMPARE(visibleNames(), std::vector<std::string>{"notes.txt"});
    closeProgram();
  }

  // Enter in the user-key dialog before any key was generated, read or
  // typed: the key is all zero bytes, the dialog says so and stays, and no
  // file is written.
  void enterWithTheUntouchedUserKeyEncryptsNothing() {
    const std::string file = home + "/plan.txt";
    const std::string content = "the plan\n";
    writeWhole(file, content);
    std::string window;
    QVERIFY(startProgram(window));
    const Geometry main = geometryOf(window);
    click(main.x + main.width * 3 / 5, main.y + kFirstRowCentreY);
    pressKeys({"ctrl+shift+e"});
    const std::string dialog = waitForWindow(kUserKeyTitle);
    STEP("the user-key dialog opens", !dialog.empty());
    activate(dialog);
    pressKeys({"Return"});
    // The refusal is a message box titled as the main window is.
    std::string refusal;
    STEP("the dialog refuses the all-zero key", waitFor(kWindowSeconds, [&] {
           for (const std::string& shown : visibleWindowsTitled(kProgramTitle)) {
             if (shown != window) refusal = shown;
           }
           return !refusal.empty();
         }));
    activate(refusal);
    pressKeys({"Return"});
    STEP("the refusal closes", waitFor(kWindowSeconds, [&] {
           const std::vector<std::string> shown = visibleWindowsTitled(kProgramTitle);
           return shown.size() == 1 && shown.front() == window;
         }));
    STEP("the user-key dialog stays open",
         visibleWindowsTitled(kUserKeyTitle) == std::vector<std::string>{dialog});
    QCOMPARE(visibleNames(), std::vector<std::string>{"plan.txt"});
    activate(dialog);
    pressKeys({"Escape"});
    STEP("the user-key dialog closes",
         waitFor(kWindowSeconds, [] { return visibleWindowsTitled(kUserKeyTitle).empty(); }));
    QCOMPARE(visibleNames(), std::vector<std::string>{"plan.txt"});
    QCOMPARE(readWhole(file), content);
    closeProgram();
  }

  // Names differing only in letter case are two files, and give two
  // encrypted files.
  void namesDifferingInCaseGiveTwoOutputs() {
    const std::string upper = "upper case name\n";
    const std::string mixed = "mixed case name\n";
    writeWhole(home + "/README.md", upper);
    writeWhole(home + "/Readme.md", mixed);
    std::string window;
    QVERIFY(startProgram(window));
    const Geometry main = geometryOf(window);
    click(main.x + main.width * 3 / 5, main.y + kFirstRowCentreY);
    pressKeys({"ctrl+a"});
    pressKeys({"ctrl+e"});
    const std::string dialog = waitForWindow(kEncryptTitle);
    STEP("the encryption dialog opens", !dialog.empty());
    activate(dialog);
    typeText(kPassphrase);
    pressKeys({"Tab"});
    typeText(kPassphrase);
    pressKeys({"Return"});
    STEP("both encrypted files are written", waitFor(kFileSeconds, [&] {
           return exists(home + "/README.kvp") && exists(home + "/Readme.kvp") &&
                  visibleWindowsTitled(kEncryptTitle).empty() && programWindows().size() == 1;
         }));
    QCOMPARE(visibleNames(),
             (std::vector<std::string>{"README.kvp", "README.md", "Readme.kvp", "Readme.md"}));
    QCOMPARE(decryptedBytes(home + "/README.kvp", "README.md"), upper);
    QCOMPARE(decryptedBytes(home + "/Readme.kvp", "Readme.md"), mixed);
    closeProgram();
  }

 private:
  // The dialog takes keys once a click on its margin activated it.
  static void activate(const std::string& window) {
    const Geometry geometry = geometryOf(window);
    click(geometry.x + 3, geometry.y + 3);
  }

  // Starts korvessan and waits until its main window takes clicks.
  static bool startProgram(std::string& window) {
    program = startChild({KORVESSAN_PROGRAM}, -1);
    if (program.pid <= 0) return false;
    window = waitForWindow(kProgramTitle);
    if (window.empty()) {
      describeScreen("the main window appears");
      return false;
    }
    // The splash swallows the first click or key; it goes after 750 ms.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!waitFor(kWindowSeconds, [] { return !splashShown(); })) {
      describeScreen("the splash window closes");
      return false;
    }
    const Geometry main = geometryOf(window);
    return main.width >= 600 && main.height >= 400;
  }

  // File > Exit, and the program ends well. Without a window manager a
  // closed dialog leaves no window active: a click on the main window's
  // status bar activates it again.
  static void closeProgram() {
    const std::vector<std::string> shown = visibleWindowsTitled(kProgramTitle);
    if (shown.size() == 1) {
      const Geometry main = geometryOf(shown.front());
      click(main.x + main.width / 2, main.y + main.height - 6);
    }
    pressKeys({"alt+f"});
    pressKeys({"x"});
    const int status = program.pid > 0 ? waitForExit(program, kExitSeconds) : programStatus;
    STEP("the program ends through File > Exit", status != -1);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
             qPrintable(QStringLiteral("korvessan ended with %1").arg(waitStatusText(status).c_str())));
  }

  // big.bin, and settings that make its encryption slow.
  static std::string prepareLongEncryption(size_t bytes) {
    const std::string content = randomBytes(bytes);
    writeWhole(home + "/big.bin", content);
    bool ok = false;
    runCli({"settings", "Mode", kSlowMethod}, &ok);
    bool compressed = false;
    runCli({"settings", "Compress", "1"}, &compressed);
    return ok && compressed ? content : std::string();
  }

  // Encrypts big.bin (the first row) through the toolbar and waits for the
  // progress window, moved off the main window so that clicks on the main
  // window cannot reach its Cancel button.
  static bool startLongEncryption(std::string& window) {
    if (!startProgram(window)) return false;
    const Geometry main = geometryOf(window);
    click(main.x + main.width * 3 / 5, main.y + kFirstRowCentreY);
    click(main.x + kEncryptButtonX, main.y + kEncryptButtonY);
    const std::string dialog = waitForWindow(kEncryptTitle);
    if (dialog.empty()) {
      describeScreen("the encryption dialog opens");
      return false;
    }
    activate(dialog);
    typeText(kPassphrase);
    pressKeys({"Tab"});
    typeText(kPassphrase);
    pressKeys({"Return"});
    const std::string progress = waitForWindow(kProgressTitle);
    if (progress.empty()) {
      describeScreen("the progress window appears");
      return false;
    }
    xdotool({"windowmove", "--sync", progress, "820", "560"});
    return true;
  }

  // Waits for the encryption's end; big.bin is whole and big.kvp decrypts
  // to it.
  static void finishLongEncryption(const std::string& content) {
    QVERIFY(!content.empty());
    const std::string encrypted = home + "/big.kvp";
    STEP("big.kvp is written", waitFor(kFileSeconds, [&] {
           return exists(encrypted) && visibleWindowsTitled(kProgressTitle).empty() &&
                  programWindows().size() == 1;
         }));
    QVERIFY2(readWhole(home + "/big.bin") == content, "big.bin changed");
    QVERIFY2(decryptedBytes(encrypted, "big.bin") == content, "big.kvp does not decrypt to big.bin");
    closeProgram();
  }
};

namespace {

bool makePrivateFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

}  // namespace

int main(int argc, char** argv) {
  char scratchTemplate[] = "/tmp/kvapp-safety-XXXXXX";
  if (::mkdtemp(scratchTemplate) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  scratch = scratchTemplate;
  bool made = makePrivateFolder(scratch + "/runtime");
  const std::string suppressions = scratch + "/lsan-suppressions";
  {
    std::ofstream out(suppressions);
    out << __lsan_default_suppressions();
    made = made && static_cast<bool>(out);
  }
  int result = 1;
  if (!made) {
    std::fprintf(stderr, "FAIL: cannot make the scratch folder %s\n", scratch.c_str());
  } else {
    ::setenv("XDG_RUNTIME_DIR", (scratch + "/runtime").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const char* lsan = std::getenv("LSAN_OPTIONS");
    ::setenv("LSAN_OPTIONS",
             ((lsan != nullptr && *lsan != '\0' ? std::string(lsan) + ":" : std::string()) +
              "suppressions=" + suppressions)
                 .c_str(),
             1);
    server = startXServer();
    bool haveXdotool = false;
    runTool({"sh", "-c", "command -v xdotool"}, 10, &haveXdotool);
    if (server.firstLine.empty()) {
      std::fprintf(stderr,
                   "FAIL: the X server Xvfb did not start (is the xvfb package installed? "
                   "scripts/install-deps installs it)\n");
    } else if (!haveXdotool) {
      std::fprintf(stderr, "FAIL: xdotool is missing (scripts/install-deps installs it)\n");
    } else {
      ::setenv("DISPLAY", (":" + server.firstLine).c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
      QCoreApplication app(argc, argv);
      SafetyScenariosTest test;
      result = QTest::qExec(&test, argc, argv);
    }
  }
  stopChild(program);
  stopChild(server);
  // Nothing the test started is left running.
  int status = 0;
  if (::waitpid(-1, &status, WNOHANG) != -1 || errno != ECHILD) {
    std::fprintf(stderr, "FAIL: a process started by the test is still running\n");
    result = 1;
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return result;
}

#include "safety_scenarios_test.moc"
