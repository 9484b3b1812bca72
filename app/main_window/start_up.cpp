#include "app/main_window/start_up.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <string>

#include "app/main_window/desktop_notifications.h"
#include "app/main_window/finished_run.h"
#include "app/main_window/main_window.h"
#include "app/main_window/splash_window.h"
#include "engine/job/operation_code.h"
#include "ui/proc.h"

namespace kv::app {

namespace {

constexpr const char* kUsage =
    "Usage: korvessan [FILE]\n"
    "\n"
    "Without FILE, opens the file-browser window. With FILE, asks for its\n"
    "passphrase and decrypts it, without a window. A FILE whose name starts\n"
    "with '-' follows \"--\".\n"
    "\n"
    "  --help     show this help and end\n"
    "  --version  show the version and end\n";

// What a decryption without a window wrote: a desktop notice, or where no
// notification service runs, a line on standard output.
void tellDecrypted(const QStringList& written) {
  const QString text = finishedRunText(DecryptWithPassword, written);
  DesktopNotifications notifications(nullptr);
  if (notifications.available() && notifications.notifyAndWait(QStringLiteral("Korvessan"), text)) return;
  std::printf("%s\n", text.toLocal8Bit().constData());
  std::fflush(stdout);
}

}  // namespace

std::optional<int> answerWithoutWindow(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (first == "--version") {
    std::printf("korvessan %s\n", KV_VERSION);
    return 0;
  }
  return std::nullopt;
}

int startProgram(int argc, char** argv) {
  if (const std::optional<int> status = answerWithoutWindow(argc, argv)) return *status;
  // The toolkit has taken its own options out of argv; what remains is a
  // file, passed on byte for byte as given. There is no file manager window
  // to own the dialogs: they stand alone.
  if (argc > 1) {
    const std::string first = argv[1];
    const char* file = first == "--" ? (argc > 2 ? argv[2] : nullptr) : argv[1];
    if (file == nullptr) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    const char* files[] = {file, nullptr};
    QStringList written;
    const int result = ProcReport(
        files, DecryptWithPassword, 0,
        [](const char* path, void* context) {
          *static_cast<QStringList*>(context) << QFile::decodeName(path);
        },
        &written);
    if (!written.isEmpty()) tellDecrypted(written);
    return result == 0 ? 0 : 1;
  }
  MainWindow window(QDir::homePath());
  window.show();
  window.offerFileManagerMenus();
  SplashWindow::show(&window);
  return QApplication::exec();
}

}  // namespace kv::app
