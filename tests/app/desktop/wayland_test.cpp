// The program's window and a passphrase dialog shown on a Wayland desktop:
// a headless weston of the test's own (its socket in a private runtime
// folder), and Qt's Wayland platform. Without weston or the platform
// plugin the checks are skipped with the reason.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/main_window/main_window.h"
#include "engine/dialogs/passphrase_dialogs.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "support/child_process.h"
#include "tests/ui/ui_test_support.h"
#include "ui/dialog_view.h"
#include "ui/qt_host.h"

namespace {

const char kSocket[] = "kv-wayland";
QString whyNoCompositor;  // empty when weston runs

// Starts weston on `runtime`/kv-wayland and waits up to 20 s for its socket.
kv::test::Child startCompositor(const std::string& runtime) {
  const std::string log = runtime + "/weston.log";
  kv::test::Child weston =
      kv::test::startChild({"weston", "--backend=headless-backend.so", "--shell=kiosk-shell.so",
                            std::string("--socket=") + kSocket, "--idle-time=0", "--no-config"},
                           -1, log);
  if (weston.pid <= 0) {
    whyNoCompositor = "weston could not be started";
    return weston;
  }
  const std::string socket = runtime + "/" + kSocket;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  struct stat info {};
  while (::stat(socket.c_str(), &info) != 0) {
    if (kv::test::waitForExit(weston, 0) != -1 || std::chrono::steady_clock::now() >= deadline) {
      whyNoCompositor = QString::fromStdString("weston did not open its socket; see " + log);
      kv::test::stopChild(weston);
      return weston;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return weston;
}

}  // namespace

class WaylandTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    if (!whyNoCompositor.isEmpty()) QSKIP(qPrintable(whyNoCompositor));
    QCOMPARE(QGuiApplication::platformName(), QString("wayland"));
  }

  void mainWindowShows() {
    kv::test::ScratchFolder dir;
    kv::app::MainWindow window(QString::fromStdString(dir.dir()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 20000));
    QVERIFY(window.windowHandle() != nullptr);
    window.close();
  }

  void passphraseDialogShows() {
    kv::test::ScratchFolder dir;
    const std::string file = dir.path("report.txt");
    kv::test::writeWhole(file, "figures");
    kv::KeyMaterial keys;
    kv::JobSettings job(2);
    kv::EncryptPassphraseDialog model(0, &keys, &job, file, 1);
    kv::ui::QtHost host;
    kv::ui::DialogView view(model, nullptr);
    view.prepare(host);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, 20000));
    kv::test::typeInto(&view, 1002, "Tulip garden-42");
    view.hide();
  }
};

int main(int argc, char** argv) {
  char runtime[] = "/tmp/kvapp-wayland-XXXXXX";
  if (::mkdtemp(runtime) == nullptr) return 1;
  ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  kv::test::Child weston = startCompositor(runtime);
  if (whyNoCompositor.isEmpty()) {
    ::setenv("WAYLAND_DISPLAY", kSocket, 1);
    // Without the Wayland plugin Qt falls back, and init() fails saying so.
    ::setenv("QT_QPA_PLATFORM", "wayland;offscreen", 1);
  } else {
    // Only so the skips can be reported.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  int result = 1;
  {
    QApplication app(argc, argv);
    WaylandTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  if (weston.pid > 0) kv::test::stopChild(weston);
  // The clients weston started for itself end with it.
  if (!kv::test::stopProcessesOfRuntime(runtime)) {
    std::fprintf(stderr, "FAIL: a process started for the test is still running\n");
    result = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return result;
}

#include "wayland_test.moc"
