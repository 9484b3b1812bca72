// The program's safety rules as a person meets them: korvessan runs on a
// private X server with a scratch home folder, the test clicks and types
// through xdotool, and each scenario ends by reading the files on disk. One
// program start per scenario; CTest runs each scenario (slot) on its own.
//
// Every step waits for something visible (a window, a file) with a time
// limit. A step that does not happen in time fails with its name, a list of
// the program's windows and a screenshot in the build folder.

#include <sys/stat.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/program_on_x.h"
#include "support/x_desktop.h"

using kv::test::click;
using kv::test::Geometry;
using kv::test::geometryOf;
using kv::test::kEncryptButtonX;
using kv::test::kEncryptButtonY;
using kv::test::kExitSeconds;
using kv::test::kFirstRowCentreY;
using kv::test::kRowHeight;
using kv::test::kWindowSeconds;
using kv::test::pressKeys;
using kv::test::readWhole;
using kv::test::runTool;
using kv::test::typeText;
using kv::test::visibleWindowsTitled;
using kv::test::waitStatusText;
using kv::test::writeWhole;
using kv::test::xdotool;

namespace {

namespace fs = std::filesystem;

constexpr int kFileSeconds = 120;  // an operation's output appears

const std::string kPassphrase = "Tulip garden-42";
const std::string kProgramTitle = "Korvessan";
const std::string kEncryptTitle = "Korvessan Encrypt with passphrase";
const std::string kUserKeyTitle = "Korvessan Encrypt with user key";
const std::string kWipeTitle = "Korvessan Wipe";
const std::string kProgressTitle = "Korvessan is working...";

// Files long enough in work for a second command to meet them: GOST in CBC
// mode (method 10, one block after the other) with compression always on
// encrypts about 30 MB/s on an idle machine here. The wipe from the command
// line comes a tenth of a second after the progress window shows; the
// window's own second commands take about a second and a half.
constexpr size_t kLongFileBytes = size_t{64} << 20;
constexpr size_t kLongerFileBytes = size_t{160} << 20;
const char kSlowMethod[] = "10";

kv::test::ProgramOnX* session = nullptr;
std::string home;  // this scenario's home, the folder the window lists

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
  const std::string folder = session->scratch() + "/decrypted-" + fs::path(home).filename().string();
  fs::create_directories(folder);
  const std::string passphraseFile = session->scratch() + "/passphrase";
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

#define STEP(name, condition) KV_STEP(*session, name, condition)

}  // namespace

class SafetyScenariosTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each scenario has a home of its own, with the settings it needs.
  void init() {
    home = session->scratch() + "/" + QTest::currentTestFunction();
    QVERIFY(session->useHome(home));
  }

  void cleanup() {
    // A scenario that failed may leave the program open.
    session->stop();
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
    for (const std::string& shown : session->windows()) titles.push_back(session->titleOf(shown));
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
    const std::string question = session->waitForWindow(kWipeTitle);
    STEP("the wipe question opens", !question.empty());
    activate(question);
    pressKeys({"Return"});
    STEP("the wipe question closes",
         session->waitFor(kWindowSeconds, [] { return visibleWindowsTitled(kWipeTitle).empty(); }));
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
    const std::string dialog = session->waitForWindow(kUserKeyTitle);
    STEP("the user-key dialog opens", !dialog.empty());
    activate(dialog);
    pressKeys({"Return"});
    // The refusal is a message box titled as the main window is.
    std::string refusal;
    STEP("the dialog refuses the all-zero key", session->waitFor(kWindowSeconds, [&] {
      for (const std::string& shown : visibleWindowsTitled(kProgramTitle)) {
        if (shown != window) refusal = shown;
      }
      return !refusal.empty();
    }));
    activate(refusal);
    pressKeys({"Return"});
    STEP("the refusal closes", session->waitFor(kWindowSeconds, [&] {
      const std::vector<std::string> shown = visibleWindowsTitled(kProgramTitle);
      return shown.size() == 1 && shown.front() == window;
    }));
    STEP("the user-key dialog stays open",
         visibleWindowsTitled(kUserKeyTitle) == std::vector<std::string>{dialog});
    QCOMPARE(visibleNames(), std::vector<std::string>{"plan.txt"});
    activate(dialog);
    pressKeys({"Escape"});
    STEP("the user-key dialog closes",
         session->waitFor(kWindowSeconds, [] { return visibleWindowsTitled(kUserKeyTitle).empty(); }));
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
    const std::string dialog = session->waitForWindow(kEncryptTitle);
    STEP("the encryption dialog opens", !dialog.empty());
    activate(dialog);
    typeText(kPassphrase);
    pressKeys({"Tab"});
    typeText(kPassphrase);
    pressKeys({"Return"});
    STEP("both encrypted files are written", session->waitFor(kFileSeconds, [&] {
      return exists(home + "/README.kvp") && exists(home + "/Readme.kvp") &&
             visibleWindowsTitled(kEncryptTitle).empty() && session->windows().size() == 1;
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
    window = session->startWindow({KORVESSAN_PROGRAM}, kProgramTitle);
    return !window.empty();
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
    const int status = session->waitForEnd(kExitSeconds);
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
    const std::string dialog = session->waitForWindow(kEncryptTitle);
    if (dialog.empty()) {
      session->describeScreen("the encryption dialog opens");
      return false;
    }
    activate(dialog);
    typeText(kPassphrase);
    pressKeys({"Tab"});
    typeText(kPassphrase);
    pressKeys({"Return"});
    const std::string progress = session->waitForWindow(kProgressTitle);
    if (progress.empty()) {
      session->describeScreen("the progress window appears");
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
    STEP("big.kvp is written", session->waitFor(kFileSeconds, [&] {
      return exists(encrypted) && visibleWindowsTitled(kProgressTitle).empty() &&
             session->windows().size() == 1;
    }));
    QVERIFY2(readWhole(home + "/big.bin") == content, "big.bin changed");
    QVERIFY2(decryptedBytes(encrypted, "big.bin") == content, "big.kvp does not decrypt to big.bin");
    closeProgram();
  }
};

int main(int argc, char** argv) {
  kv::test::ProgramOnX onX("kvapp-safety", KV_E2E_OUTPUT_DIR);
  session = &onX;
  int result = 1;
  if (onX.ready()) {
    QCoreApplication app(argc, argv);
    SafetyScenariosTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  if (!onX.finish()) result = 1;
  return result;
}

#include "safety_scenarios_test.moc"
