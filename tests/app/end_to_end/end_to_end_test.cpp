// The program as a person uses it: korvessan runs on a private X server with
// a scratch home folder, and the test clicks and types through xdotool. It
// encrypts a file from the list through the toolbar, then decrypts the
// result with a double-click, and closes the program from its File menu.
//
// Every step waits for something visible (a window, a file) with a time
// limit. A step that does not happen in time fails with its name, a list of
// the program's windows and a screenshot in the build folder.

#include <sys/stat.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <filesystem>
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
using kv::test::pressKeys;
using kv::test::readWhole;
using kv::test::typeText;
using kv::test::visibleWindowsTitled;
using kv::test::waitStatusText;
using kv::test::writeWhole;

namespace {

constexpr int kFileSeconds = 60;  // an operation's output appears

const std::string kPassphrase = "Tulip garden-42";
const std::string kProgramTitle = "Korvessan";
const std::string kEncryptTitle = "Korvessan Encrypt with passphrase";
const std::string kDecryptTitle = "Korvessan Decrypt with passphrase";

kv::test::ProgramOnX* session = nullptr;
std::string home;

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

#define STEP(name, condition) KV_STEP(*session, name, condition)

}  // namespace

class EndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void encryptAndDecryptThroughTheWindow() {
    const std::string original = home + "/report.txt";
    const std::string encrypted = home + "/report.kvp";
    std::string content = "Quarterly report\n";
    for (int line = 0; line < 200; ++line)
      content += "Line " + std::to_string(line) + ": figures and notes\n";
    QVERIFY(writeWhole(original, content));
    const std::string window = session->startWindow({KORVESSAN_PROGRAM}, kProgramTitle);
    QVERIFY(!window.empty());
    const Geometry main = geometryOf(window);

    // The list (Details) fills the right of the window under the toolbar
    // and the path bar; the only file, report.txt, is its first row.
    const int listX = main.x + main.width * 3 / 5;
    const int firstRowY = main.y + kFirstRowCentreY;
    click(listX, firstRowY);
    click(main.x + kEncryptButtonX, main.y + kEncryptButtonY);
    const std::string encryptDialog = session->waitForWindow(kEncryptTitle);
    STEP("the encryption dialog opens", !encryptDialog.empty());
    enterPassphrase(encryptDialog, true);
    STEP("report.kvp is written", session->waitFor(kFileSeconds, [&] {
      return exists(encrypted) && visibleWindowsTitled(kEncryptTitle).empty() && onlyMainWindowLeft(window);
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
    const std::string decryptDialog = session->waitForWindow(kDecryptTitle);
    STEP("the decryption dialog opens", !decryptDialog.empty());
    enterPassphrase(decryptDialog, false);
    STEP("report.txt is back", session->waitFor(kFileSeconds, [&] {
      return exists(original) && readWhole(original) == content && onlyMainWindowLeft(window);
    }));

    // File > Exit.
    pressKeys({"alt+f"});
    pressKeys({"x"});
    const int status = session->waitForEnd(kExitSeconds);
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
    const std::vector<std::string> shown = session->windows();
    return shown.size() == 1 && shown.front() == window;
  }
};

int main(int argc, char** argv) {
  kv::test::ProgramOnX onX("kvapp-e2e", KV_E2E_OUTPUT_DIR);
  session = &onX;
  // The home folder holds only the test's file: the list shows no folders,
  // so the hidden ones are out of the way.
  home = onX.scratch() + "/home";
  int result = 1;
  if (onX.ready() && onX.useHome(home)) {
    QCoreApplication app(argc, argv);
    EndToEndTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  if (!onX.finish()) result = 1;
  return result;
}

#include "end_to_end_test.moc"
