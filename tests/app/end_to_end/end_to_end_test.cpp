// The program as a person uses it: korvessan runs on a private X server with
// a scratch home folder, and the test clicks and types through xdotool. It
// encrypts a file from the list through the toolbar, then decrypts the
// result with a double-click, and closes the program from its File menu.
//
// Every step waits for something visible (a window, a file) with a time
// limit. A step that does not happen in time fails with its name, a list of
// the program's windows and a screenshot in the build folder.

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cctype>
#include <cerrno>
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

// Time limits, generous for the sanitizer build on a busy machine.
constexpr int kWindowSeconds = 60;  // a window appears
constexpr int kFileSeconds = 60;    // an operation's output appears
constexpr int kExitSeconds = 30;    // the program ends

const std::string kPassphrase = "Tulip garden-42";
const std::string kProgramTitle = "Korvessan";
const std::string kEncryptTitle = "Korvessan Encrypt with passphrase";
const std::string kDecryptTitle = "Korvessan Decrypt with passphrase";

// The splash window's size; it closes by itself after 750 ms.
constexpr int kSplashWidth = 412;
constexpr int kSplashHeight = 231;

Child server;           // Xvfb
Child program;          // korvessan
int programStatus = 0;  // its wait status once it has ended

// Whether korvessan still runs; reaps it once it has ended.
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

// Waits for a visible window titled `title`: its id, empty after the time
// limit.
std::string waitForWindow(const std::string& title) {
  std::vector<std::string> found;
  waitFor(kWindowSeconds, [&] {
    found = visibleWindowsTitled(title);
    return !found.empty();
  });
  return found.empty() ? std::string() : found.front();
}

// The program's visible windows (the root window has no class).
std::vector<std::string> programWindows() { return visibleWindowsOfClass("korvessan"); }

bool splashShown() {
  for (const std::string& window : programWindows()) {
    const Geometry geometry = geometryOf(window);
    if (geometry.width == kSplashWidth && geometry.height == kSplashHeight) return true;
  }
  return false;
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// What the person would see: every window on the screen with its title and
// place, and a picture of the screen in the build folder.
void describeScreen(const std::string& step) {
  if (!programRunning())
    std::fprintf(stderr, "korvessan has ended (%s)\n", waitStatusText(programStatus).c_str());
  std::fprintf(stderr, "The program's windows when \"%s\" failed:\n", step.c_str());
  for (const std::string& window : programWindows()) {
    const Geometry geometry = geometryOf(window);
    const std::vector<std::string> name = linesOf(xdotool({"getwindowname", window}));
    std::fprintf(stderr, "  %s \"%s\" at %d,%d size %dx%d\n", window.c_str(),
                 name.empty() ? "" : name.front().c_str(), geometry.x, geometry.y, geometry.width,
                 geometry.height);
  }
  std::string file = step;
  for (char& c : file) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  file = std::string(KV_E2E_OUTPUT_DIR) + "/failed_" + file + ".png";
  bool saved = false;
  if (::access("/usr/bin/import", X_OK) == 0) {
    runTool({"/usr/bin/import", "-window", "root", file}, 30, &saved);
  } else {
    // Without ImageMagick this program takes the picture itself.
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // The xcb platform needs AddressSanitizer's strict string checks off
    // (see CMakeLists.txt).
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options =
        "ASAN_OPTIONS=" + (asan != nullptr ? std::string(asan) + ":" : std::string()) +
        "strict_string_checks=0";
    if (length > 0) runTool({"env", options, self, "--grab", file}, 30);
    saved = exists(file);
  }
  std::fprintf(stderr, saved ? "Screenshot: %s\n" : "No screenshot could be taken (%s)\n", file.c_str());
}

// A QtTest check that also records the screen when it fails.
#define STEP(name, condition)                                         \
  do {                                                                \
    if (!(condition)) {                                               \
      describeScreen(name);                                           \
      QFAIL(qPrintable(QStringLiteral("step failed: %1").arg(name))); \
    }                                                                 \
  } while (0)

std::string scratch;  // holds home/ and the leak suppressions
std::string home;

}  // namespace

// Sanitizer builds check for leaks at exit. On X11 Qt talks to the session
// bus through libdbus and lays out text through fontconfig; both keep blocks
// of their own that no pointer reaches at exit. The program gets the same
// list through LSAN_OPTIONS.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

class EndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void encryptAndDecryptThroughTheWindow() {
    const std::string original = home + "/report.txt";
    const std::string encrypted = home + "/report.kvp";
    std::string content = "Quarterly report\n";
    for (int line = 0; line < 200; ++line)
      content += "Line " + std::to_string(line) + ": figures and notes\n";
    {
      std::ofstream out(original, std::ios::binary);
      out << content;
    }
    program = startChild({KORVESSAN_PROGRAM}, -1);
    QVERIFY(program.pid > 0);

    const std::string window = waitForWindow(kProgramTitle);
    STEP("the main window appears", !window.empty());
    // The splash swallows the first click or key; it goes after 750 ms.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    STEP("the splash window closes", waitFor(kWindowSeconds, [] { return !splashShown(); }));
    const Geometry main = geometryOf(window);
    STEP("the main window has its size", main.width >= 600 && main.height >= 400);

    // The list (Details) fills the right of the window under the toolbar
    // and the path bar; the only file, report.txt, is its first row.
    const int listX = main.x + main.width * 3 / 5;
    const int firstRowY = main.y + kFirstRowCentreY;
    click(listX, firstRowY);
    click(main.x + kEncryptButtonX, main.y + kEncryptButtonY);
    const std::string encryptDialog = waitForWindow(kEncryptTitle);
    STEP("the encryption dialog opens", !encryptDialog.empty());
    enterPassphrase(encryptDialog, true);
    STEP("report.kvp is written", waitFor(kFileSeconds, [&] {
           return exists(encrypted) && visibleWindowsTitled(kEncryptTitle).empty() &&
                  onlyMainWindowLeft(window);
         }));
    // The settings start empty: the original is kept.
    STEP("report.txt is kept", readWhole(original) == content);
    QVERIFY(readWhole(encrypted).find("figures and notes") == std::string::npos);

    // Without the original the decryption asks no question about overwriting.
    QVERIFY(std::filesystem::remove(original));
    // The list reads its folder again once the removal is seen (within a
    // fifth of a second); a reading between the two clicks of a double
    // click would take the row away under them. report.kvp is the first row.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    click(listX, firstRowY, 2);
    const std::string decryptDialog = waitForWindow(kDecryptTitle);
    STEP("the decryption dialog opens", !decryptDialog.empty());
    enterPassphrase(decryptDialog, false);
    STEP("report.txt is back", waitFor(kFileSeconds, [&] {
           return exists(original) && readWhole(original) == content && onlyMainWindowLeft(window);
         }));

    // File > Exit.
    pressKeys({"alt+f"});
    pressKeys({"x"});
    const int status = program.pid > 0 ? waitForExit(program, kExitSeconds) : programStatus;
    STEP("the program ends through File > Exit", status != -1);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
             qPrintable(QStringLiteral("korvessan ended with %1").arg(waitStatusText(status).c_str())));
  }

 private:
  // The main window's layout, from its top left corner (there is no window
  // manager, so no frame): the menu bar, the toolbar with text under
  // 32 px icons (to y 83), the path bar (to y 107), the list's header (to
  // y 126), then rows of about 19 px. The toolbar's first button, Encrypt,
  // spans x 0..70.
  static constexpr int kFirstRowCentreY = 136;
  static constexpr int kEncryptButtonX = 35;
  static constexpr int kEncryptButtonY = 48;

  // The dialog takes keys once a click on its margin activated it. The
  // passphrase box is in the middle of the dialog's right half, below the
  // file's name; a person clicks it (the decryption dialog opens with the
  // focus on the file's name).
  static void enterPassphrase(const std::string& dialog, bool verify) {
    const Geometry geometry = geometryOf(dialog);
    click(geometry.x + 3, geometry.y + 3);
    if (!verify) click(geometry.x + geometry.width * 7 / 10, geometry.y + geometry.height / 2);
    typeText(kPassphrase);
    if (verify) {
      pressKeys({"Tab"});
      typeText(kPassphrase);
    }
    pressKeys({"Return"});
  }

  static bool onlyMainWindowLeft(const std::string& window) {
    const std::vector<std::string> shown = programWindows();
    return shown.size() == 1 && shown.front() == window;
  }
};

namespace {

// `--grab FILE`: a picture of the whole screen of $DISPLAY.
int grabScreen(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr && screen->grabWindow(0).save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}

bool makePrivateFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--grab") return grabScreen(argc, argv);

  char scratchTemplate[] = "/tmp/kvapp-e2e-XXXXXX";
  if (::mkdtemp(scratchTemplate) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  scratch = scratchTemplate;
  home = scratch + "/home";
  // The home folder holds only the test's file: the list shows no folders,
  // so the hidden ones are out of the way.
  bool made = makePrivateFolder(home) && makePrivateFolder(home + "/.config") &&
              makePrivateFolder(home + "/.runtime") && makePrivateFolder(home + "/.cache") &&
              makePrivateFolder(home + "/.local") && makePrivateFolder(home + "/.local/share");
  const std::string suppressions = scratch + "/lsan-suppressions";
  {
    std::ofstream out(suppressions);
    out << __lsan_default_suppressions();
    made = made && static_cast<bool>(out);
  }
  int result = 1;
  if (!made) {
    std::fprintf(stderr, "FAIL: cannot make the scratch home in %s\n", scratch.c_str());
  } else {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home + "/.runtime").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const char* lsan = std::getenv("LSAN_OPTIONS");
    ::setenv("LSAN_OPTIONS",
             ((lsan != nullptr && *lsan != '\0' ? std::string(lsan) + ":" : std::string()) +
              "suppressions=" + suppressions)
                 .c_str(),
             1);
    // A private X server on a display number it picks itself.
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
      EndToEndTest test;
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
  std::filesystem::remove_all(scratch, ignored);
  return result;
}

#include "end_to_end_test.moc"
