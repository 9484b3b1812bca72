#include "app/main_window/menu_registration.h"

#include <dlfcn.h>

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

MenuOffer offerFileManagerMenus(const QString& tool, const QString& library, const QString& markerPath) {
  if (registryKeyExists(Hive::ClassesRoot, com::contextMenuHandlerKey(shellext::kHandlerName)))
    return MenuOffer::AlreadyRegistered;
  if (QFileInfo::exists(markerPath)) return MenuOffer::OfferedBefore;
  if (tool.isEmpty() || library.isEmpty() || !QFileInfo(tool).isExecutable()) return MenuOffer::ToolMissing;
  if (!QDir().mkpath(QFileInfo(markerPath).path())) return MenuOffer::Failed;
  QFile marker(markerPath);
  if (!marker.open(QIODevice::WriteOnly)) return MenuOffer::Failed;
  marker.write("The file managers' Korvessan menus were offered once; korvessan-register adds them again.\n");
  marker.close();
  return QProcess::startDetached(tool, {QStringLiteral("--desktop"), library}) ? MenuOffer::Started
                                                                               : MenuOffer::Failed;
}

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
  if (dladdr(reinterpret_cast<void*>(&Proc), &info) == 0 || info.dli_fname == nullptr) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

QString menuOfferMarkerPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/korvessan/file-manager-menus.offered");
}

}  // namespace kv::app
