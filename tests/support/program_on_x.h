#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/whole_files.h"

// korvessan as a person meets it, for tests that click and type through
// xdotool: a private X server for the whole test program, one program start
// at a time, each in a scratch home of its own. Every wait has a time limit;
// a step that does not happen in time is described with the program's
// windows and a screenshot in the build folder.
namespace kv::test {

// Time limits, generous for the sanitizer build on a busy machine.
inline constexpr int kWindowSeconds = 60;  // a window appears
inline constexpr int kExitSeconds = 30;    // the program ends

// The main window's layout, from its top left corner (there is no window
// manager, so no frame): the menu bar, the toolbar with text under 32 px
// icons (to y 83), the path bar (to y 107), the list's header (to y 126),
// then rows of about 19 px. The toolbar's first button, Encrypt, spans x
// 0..70.
inline constexpr int kFirstRowCentreY = 136;
inline constexpr int kRowHeight = 19;
inline constexpr int kEncryptButtonX = 35;
inline constexpr int kEncryptButtonY = 48;

class ProgramOnX {
 public:
  // Makes the scratch folder (/tmp/`scratchPrefix`-XXXXXX) with a private
  // runtime folder and the leak suppressions the program needs, and starts
  // Xvfb (DISPLAY and the xcb platform then point at it). Failures are
  // printed; ready() tells whether all of it worked.
  ProgramOnX(const char* scratchPrefix, std::string screenshotFolder);
  ~ProgramOnX();
  ProgramOnX(const ProgramOnX&) = delete;
  ProgramOnX& operator=(const ProgramOnX&) = delete;

  bool ready() const { return ready_; }
  const std::string& scratch() const { return scratch_; }

  // Makes `home` with its settings, cache and data folders and points HOME
  // and the XDG folders at it. The question about the file managers' menus
  // counts as answered there: the window opens with the list where the
  // tests click.
  bool useHome(const std::string& home);

  // Starts the program (`argv`, the program first); false when it could not.
  bool start(const std::vector<std::string>& argv);
  // Whether it still runs; reaps it once it has ended.
  bool running();
  // Its wait status once it has ended.
  int status() const { return status_; }
  // Waits up to `seconds` for it to end: its wait status, -1 while it runs.
  int waitForEnd(int seconds);
  void stop();

  // Polls `condition` every 20 ms for up to `seconds`, while the program runs.
  bool waitFor(int seconds, const std::function<bool()>& condition);
  // A visible window titled `title`: its id, empty after kWindowSeconds.
  std::string waitForWindow(const std::string& title);
  // The program's visible windows (the root window has no class).
  std::vector<std::string> windows();
  // Whether the splash window (412 × 231; it closes after 750 ms) shows.
  bool splashShown();
  std::string titleOf(const std::string& window);

  // Starts the program (`argv`) and waits until its main window, titled
  // `title`, takes clicks: shown at its size, the splash gone. Its window
  // id; empty (the screen described) when that did not happen.
  std::string startWindow(const std::vector<std::string>& argv, const std::string& title);

  // What the person would see when `step` failed: every window with its
  // title and place, and a picture of the screen.
  void describeScreen(const std::string& step);

  // Stops the program and the X server; false (with a message) when a
  // process the test started is still running. Removes the scratch folder.
  bool finish();

 private:
  std::string scratch_;
  std::string screenshots_;
  Child server_;
  Child program_;
  int status_ = 0;
  bool ready_ = false;
  bool finished_ = false;
};

}  // namespace kv::test

// A QtTest check that also records the screen when it fails.
#define KV_STEP(session, name, condition)                             \
  do {                                                                \
    if (!(condition)) {                                               \
      (session).describeScreen(name);                                 \
      QFAIL(qPrintable(QStringLiteral("step failed: %1").arg(name))); \
    }                                                                 \
  } while (0)
