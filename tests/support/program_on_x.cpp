/*
 * Runs the program under a private Xvfb server for GUI tests. The constructor makes a scratch
 * folder, points the runtime, display and platform variables at it and the server, and only then
 * sets ready_. useHome gives each start its own HOME. start, running and waitForEnd track one
 * child and keep its last wait status in status_. The window queries go through the xdotool
 * helpers, and startWindow chains them until the main window takes input. finish stops both
 * children once and deletes the scratch folder.
 */
#include "support/program_on_x.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>

#include "support/x_desktop.h"

namespace {

// splashShown recognises the splash by this exact size alone, not by its title.
constexpr int kSplashWidth = 412;
constexpr int kSplashHeight = 231;

// On X11 Qt talks to the session bus through libdbus and lays out text
// through fontconfig; both keep blocks of their own that no pointer reaches
// at exit.
constexpr char kLeakSuppressions[] = "leak:libdbus-1.so\nleak:libfontconfig.so\n";

// Mode 0700 gives a folder only its owner can enter; any mkdir error, including an existing
// folder, gives false.
bool makePrivateFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

}  // namespace

// Sanitizer builds check for leaks at exit: the test process gets the list
// this way, the program through LSAN_OPTIONS.
extern "C" const char* __lsan_default_suppressions() { return kLeakSuppressions; }

namespace kv::test {

ProgramOnX::ProgramOnX(const char* scratchPrefix, std::string screenshotFolder)
    : screenshots_(std::move(screenshotFolder)) {
  // mkdtemp replaces the XXXXXX in place, so pattern becomes the folder's real name.
  std::string pattern = std::string("/tmp/") + scratchPrefix + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    // Leaving early keeps ready_ false, and scratch_ empty, so finish deletes nothing.
    return;
  }
  scratch_ = pattern;
  if (!makePrivateFolder(scratch_ + "/runtime") ||
      !passLeakSuppressions(scratch_ + "/lsan-suppressions", kLeakSuppressions)) {
    std::fprintf(stderr, "FAIL: cannot make the scratch folder %s\n", scratch_.c_str());
    return;
  }
  ::setenv("XDG_RUNTIME_DIR", (scratch_ + "/runtime").c_str(), 1);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // The server's first line is taken as its display number: "99" becomes DISPLAY ":99".
  server_ = startXServer();
  bool haveXdotool = false;
  // The shell's "command -v" tells whether xdotool is on PATH; the flag is set by runTool.
  runTool({"sh", "-c", "command -v xdotool"}, 10, &haveXdotool);
  if (server_.firstLine.empty()) {
    std::fprintf(stderr,
                 "FAIL: the X server Xvfb did not start (is the xvfb package installed? "
                 "scripts/install-deps installs it)\n");
    return;
  }
  if (!haveXdotool) {
    std::fprintf(stderr, "FAIL: xdotool is missing (scripts/install-deps installs it)\n");
    return;
  }
  ::setenv("DISPLAY", (":" + server_.firstLine).c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ready_ = true;
}

ProgramOnX::~ProgramOnX() { finish(); }

bool ProgramOnX::useHome(const std::string& home) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const char* folder : {"/.config", "/.cache", "/.local/share/korvessan"}) {
    fs::create_directories(home + folder, error);
    if (error) return false;
  }
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  // The marker file makes the program skip its question about file manager menus.
  return writeWhole(home + "/.local/share/korvessan/file-manager-menus.offered", "answered by the test\n");
}

bool ProgramOnX::start(const std::vector<std::string>& argv) {
  status_ = 0;
  program_ = startChild(argv, -1);
  return program_.pid > 0;
}

// A timeout of 0 only polls; -1 means it still runs, any other value is its wait status, kept in
// status_.
bool ProgramOnX::running() {
  if (program_.pid <= 0) return false;
  const int status = kv::test::waitForExit(program_, 0);
  if (status == -1) return true;
  status_ = status;
  return false;
}

int ProgramOnX::waitForEnd(int seconds) {
  // Once the program has been reaped, the status kept from then is returned again.
  if (program_.pid <= 0) return status_;
  const int status = kv::test::waitForExit(program_, seconds);
  if (status != -1) status_ = status;
  return status;
}

void ProgramOnX::stop() { stopChild(program_); }

// The condition is checked before the deadline, so it gets at least one try even with 0 seconds;
// it also gives up as soon as the program has ended.
bool ProgramOnX::waitFor(int seconds, const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline || !running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string ProgramOnX::waitForWindow(const std::string& title) {
  std::vector<std::string> found;
  waitFor(kWindowSeconds, [&] {
    found = visibleWindowsTitled(title);
    return !found.empty();
  });
  // When several windows match, the first id listed is returned.
  return found.empty() ? std::string() : found.front();
}

std::vector<std::string> ProgramOnX::windows() { return visibleWindowsOfClass("korvessan"); }

bool ProgramOnX::splashShown() {
  for (const std::string& window : windows()) {
    const Geometry geometry = geometryOf(window);
    if (geometry.width == kSplashWidth && geometry.height == kSplashHeight) return true;
  }
  return false;
}

std::string ProgramOnX::titleOf(const std::string& window) {
  const std::vector<std::string> name = linesOf(xdotool({"getwindowname", window}));
  return name.empty() ? std::string() : name.front();
}

std::string ProgramOnX::startWindow(const std::vector<std::string>& argv, const std::string& title) {
  if (!start(argv)) {
    std::fprintf(stderr, "FAIL: %s could not be started\n", argv.front().c_str());
    return {};
  }
  const std::string window = waitForWindow(title);
  if (window.empty()) {
    describeScreen("the main window appears");
    return {};
  }
  // The splash swallows the first click or key; it goes after 750 ms.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  if (!waitFor(kWindowSeconds, [this] { return !splashShown(); })) {
    describeScreen("the splash window closes");
    return {};
  }
  const Geometry main = geometryOf(window);
  // A window that is still smaller than 600 × 400 has not been laid out at its final size yet.
  if (main.width < 600 || main.height < 400) {
    describeScreen("the main window has its size");
    return {};
  }
  return window;
}

void ProgramOnX::describeScreen(const std::string& step) {
  if (!running()) std::fprintf(stderr, "korvessan has ended (%s)\n", waitStatusText(status_).c_str());
  std::fprintf(stderr, "The program's windows when \"%s\" failed:\n", step.c_str());
  for (const std::string& window : windows()) {
    const Geometry geometry = geometryOf(window);
    std::fprintf(stderr, "  %s \"%s\" at %d,%d size %dx%d\n", window.c_str(), titleOf(window).c_str(),
                 geometry.x, geometry.y, geometry.width, geometry.height);
  }
  std::string file = step;
  for (char& c : file) {
    // Every character that is not a letter or digit becomes '_': "the splash window closes" gives
    // failed_the_splash_window_closes.png.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  file = screenshots_ + "/failed_" + file + ".png";
  bool saved = false;
  // ImageMagick's import; scripts/install-deps installs it.
  if (::access("/usr/bin/import", X_OK) == 0)
    runTool({"/usr/bin/import", "-window", "root", file}, 30, &saved);
  std::fprintf(stderr, saved ? "Screenshot: %s\n" : "No screenshot could be taken (%s)\n", file.c_str());
}

bool ProgramOnX::finish() {
  if (finished_) return true;
  finished_ = true;
  stopChild(program_);
  stopChild(server_);
  bool clean = true;
  int status = 0;
  // waitpid(-1, WNOHANG) fails with ECHILD only when this process has no children left; 0 (a child
  // still running) or a reaped pid both count as a leftover process.
  if (::waitpid(-1, &status, WNOHANG) != -1 || errno != ECHILD) {
    std::fprintf(stderr, "FAIL: a process started by the test is still running\n");
    clean = false;
  }
  std::error_code ignored;
  if (!scratch_.empty()) std::filesystem::remove_all(scratch_, ignored);
  return clean;
}

}  // namespace kv::test
