/*
 * Decides whether to ask about the file managers' menus, records that the question was answered,
 * and adds or removes the menus by running the external registration tool. It also locates that
 * tool and the engine library on disk. The shared state lives in two files under the user's
 * generic data folder. The ".list" file exists while the menus are installed. The ".offered"
 * marker exists once the question has been answered. Checking comes first, then the change, then
 * keeping the answer, which writes the marker whichever way the person chose.
 */
#include "app/main_window/menu_registration.h"

#include <dlfcn.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "engine/shellext/handler_class.h"
#include "platform/com/shell_keys.h"
#include "platform/registry.h"
#include "ui/proc.h"

namespace kv::app {

// Offers only when the list file, the handler key and the marker are all absent and the tool is an
// executable file. If any one of those is present, nothing is asked.
bool shouldOfferFileManagerMenus(const QString& tool, const QString& markerPath) {
  // A context-menu handler key under the classes root also counts as the menus being in place.
  if (fileManagerMenusRegistered() ||
      registryKeyExists(Hive::ClassesRoot, com::contextMenuHandlerKey(shellext::kHandlerName)))
    return false;
  if (QFileInfo::exists(markerPath)) return false;
  return !tool.isEmpty() && QFileInfo(tool).isExecutable();
}

bool keepMenuOfferAnswer(const QString& markerPath) {
  // mkpath creates every missing parent folder, and it also succeeds when the folder already
  // exists.
  if (!QDir().mkpath(QFileInfo(markerPath).path())) return false;
  QFile marker(markerPath);
  if (!marker.open(QIODevice::WriteOnly)) return false;
  const QByteArray text =
      "The question about the file managers' Korvessan menus was answered; the Options menu changes it.\n";
  // A short write or a failed flush returns false, so the question is asked again on a later
  // start.
  return marker.write(text) == text.size() && marker.flush();
}

bool fileManagerMenusRegistered() {
  return QFileInfo::exists(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/korvessan/file-manager-menus.list"));
}

bool changeFileManagerMenus(const QString& tool, const QString& library, bool add, QString& failure) {
  failure.clear();
  // Checking first gives a readable message instead of a bare process error.
  if (tool.isEmpty() || !QFileInfo(tool).isExecutable()) {
    failure = QStringLiteral("The registration tool korvessan-register was not found.");
    return false;
  }
  QStringList arguments = {QStringLiteral("--desktop"), library};
  // For removal the flag goes first, giving "-u --desktop LIBRARY".
  if (!add) arguments.prepend(QStringLiteral("-u"));
  QProcess process;
  // Separate channels keep stderr apart, so the failure report is read from it alone.
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(tool, arguments);
  // The wait is at most 60000 ms, one minute. The error text is read before the kill, and the
  // process is then reaped before it goes out of scope.
  if (!process.waitForStarted() || !process.waitForFinished(60000)) {
    const QString reason = process.errorString();
    process.kill();
    process.waitForFinished();
    failure = QStringLiteral("%1: %2").arg(tool, reason);
    return false;
  }
  // Success needs both a normal exit and exit code 0. A crash counts as failure whatever the code.
  if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return true;
  // The tool prints one line per failure, each after its own name.
  const QString prefix = QStringLiteral("korvessan-register: ");
  QStringList lines;
  // Blank stderr lines are skipped. The tool's "korvessan-register: " prefix is cut off, so each
  // line starts with "NAME: REASON".
  for (QString line :
       QString::fromLocal8Bit(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith(prefix)) line.remove(0, prefix.size());
    lines << line;
  }
  // When stderr is empty, the exit status alone is reported; exit code 2, for example, gives "TOOL
  // ended with status 2.".
  if (lines.isEmpty()) {
    lines << (process.exitStatus() == QProcess::NormalExit
                  ? QStringLiteral("%1 ended with status %2.").arg(tool).arg(process.exitCode())
                  : QStringLiteral("%1 crashed.").arg(tool));
  }
  failure = lines.join('\n');
  return false;
}

// The first candidate that is an executable file wins. For a program in /usr/bin, the first
// candidate is /usr/libexec/korvessan/korvessan-register.
QString registrationToolPath() {
  // Installed: bin/ and libexec/korvessan/; in a build tree: app/ and shell/.
  const QDir programDir(QCoreApplication::applicationDirPath());
  for (const QString& relative : {QStringLiteral("../libexec/korvessan/korvessan-register"),
                                  QStringLiteral("../shell/korvessan-register")}) {
    const QFileInfo candidate(programDir.filePath(relative));
    if (candidate.isFile() && candidate.isExecutable()) return candidate.absoluteFilePath();
  }
  return {};
}

QString engineLibraryPath() {
  Dl_info info{};
  // dladdr names the file of the loaded object that holds Proc. A zero result or a missing file
  // name gives an empty path.
  if (dladdr(reinterpret_cast<void*>(&Proc), &info) == 0 || info.dli_fname == nullptr) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

// The marker lives in the same folder as the list file.
QString menuOfferMarkerPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/korvessan/file-manager-menus.offered");
}

}  // namespace kv::app
