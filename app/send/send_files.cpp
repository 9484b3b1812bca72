#include "app/send/send_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <filesystem>
#include <system_error>

namespace kv::app {

namespace {

// Why `path` cannot travel as an attachment, or an empty text when it can.
QString refusal(const std::string& path, const QString& shown) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return QStringLiteral("Cannot send %1: the file does not exist.").arg(shown);
  }
  if (!S_ISREG(info.st_mode)) return QStringLiteral("Cannot send %1: it is not a regular file.").arg(shown);
  if (::access(path.c_str(), R_OK) != 0) {
    return QStringLiteral("Cannot send %1: the file cannot be read.").arg(shown);
  }
  // xdg-email passes each name through the shell's echo, which turns
  // backslash sequences into other characters, and writes a line break as
  // CR LF: such a name would reach the mail client as another file's.
  if (path.find('\\') != std::string::npos || path.find('\n') != std::string::npos) {
    return QStringLiteral(
               "Cannot send %1: xdg-email cannot pass a file name holding a backslash or a line break.")
        .arg(shown);
  }
  return {};
}

}  // namespace

bool sendFiles(const std::vector<std::string>& paths) { return sendFiles(paths, nullptr); }

bool sendFiles(const std::vector<std::string>& paths, QString* reason) {
  auto fail = [reason](const QString& text) {
    if (reason != nullptr) *reason = text;
    return false;
  };
  const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
  if (program.isEmpty()) {
    return fail(QStringLiteral(
        "Cannot send the files: the program xdg-email was not found (it comes with the package xdg-utils)."));
  }
  // The names go as they are, byte for byte: --utf8 keeps xdg-email from
  // re-encoding them, and the URL it builds escapes every byte.
  QStringList arguments{QStringLiteral("--utf8")};
  for (const std::string& given : paths) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(given, error);
    const std::string path = error ? given : full.string();
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    const QString text = QFile::decodeName(bytes);
    const QString shown = QLatin1Char('"') + text + QLatin1Char('"');
    if (const QString why = refusal(path, shown); !why.isEmpty()) return fail(why);
    // Arguments reach the process as the local encoding of their text; a
    // name that is not valid text would arrive changed.
    if (QFile::encodeName(text) != bytes) {
      return fail(QStringLiteral("Cannot send %1: its name is not valid text and would reach the mail client "
                                 "changed.")
                      .arg(shown));
    }
    arguments << QStringLiteral("--attach") << text;
  }
  if (!QProcess::startDetached(program, arguments)) {
    return fail(QStringLiteral("Cannot send the files: %1 could not be started.").arg(program));
  }
  return true;
}

}  // namespace kv::app
